// Every control a technician taps on the working screens is at least 34 x 34 pixels.
#include <QAbstractButton>
#include <QCheckBox>

#include "station_fixture.h"

namespace stationtest {
namespace {

class TouchTargets : public OnlineStationTest {};

void expect_tappable_size(QWidget* window) {
    QList<QWidget*> targets;
    for (auto* b : window->findChildren<QAbstractButton*>()) targets << b;
    for (auto* t : window->findChildren<shell::TapLabel*>()) {
        if (t->takes_taps()) targets << t;
    }
    // A line inside a larger target of the same parent (a tile's top and bottom lines) is tapped
    // as part of it.
    const auto inside_another = [&](QWidget* w) {
        for (QWidget* o : targets) {
            if (o != w && o->parentWidget() == w->parentWidget() && o->isVisibleTo(window) &&
                o->geometry().contains(w->geometry()) && o->geometry() != w->geometry()) {
                return true;
            }
        }
        return false;
    };
    for (QWidget* w : targets) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || inside_another(w)) continue;
        const QRect g = w->geometry();
        const QString name = w->metaObject()->className() + QString(" '") + w->toolTip() +
                             "' '" + w->property("text").toString().simplified() +
                             QString("' at %1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height());
        EXPECT_GE(w->width(), 34) << name.toStdString();
        EXPECT_GE(w->height(), 34) << name.toStdString();
    }
}

TEST_F(TouchTargets, InstrumentWindowRackScreenAndHeader) {
    expect_tappable_size(&station());
    expect_tappable_size(&rack());
    expect_tappable_size(&forms().Header());
    EXPECT_GE(station().chk_debug->height(), 34);
}

}  // namespace
}  // namespace stationtest

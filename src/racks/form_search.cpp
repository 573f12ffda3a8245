/*
 * Builds the rack-choosing dialog over one picture, with transparent tap areas placed in twips
 * over its drawn pad and buttons, and routes every tap, double-click, Enter key and timer tick
 * through shell::handle_event to a handler. Form_Load saves the station status word, parks the
 * window off screen, fills the list and decides whether Timer1 chooses automatically or the dialog
 * is shown full size. Show_Modal waits until a handler hides the dialog: choose, lbl_Go_Click on
 * another rack, lbl_exit_Click or an empty automatic list. The caller then reads the outputs, and
 * Form_Unload gives the saved status word back.
 */
#include "racks/form_search.h"

#include <QIntValidator>
#include <QPixmap>

#include "data/globals.h"
#include "platform/errors.h"
#include "platform/seams.h"
#include "platform/variant.h"
#include "racks/rack.h"
#include "racks/rack_pictures.h"
#include "shell/dialog_common.h"
#include "shell/screen_routines.h"
#include "shell/twips.h"

using platform::trim_blanks;

namespace {
// The dialog at full size, twips.
constexpr double kFullHeight = 5625;
constexpr double kFullWidth = 9435;
constexpr int kAutoChoiceMs = 1000;
constexpr int kWorkOrderDigits = 8;
// The picture is drawn at 96 DPI: one of its pixels is 15 twips.
constexpr double kPictureTwips = 15;

// Converts a rectangle in picture pixels to twips by multiplying each value by 15, so QRect(360,
// 320, 255, 44) becomes left 5400, top 4800, width 3825, height 660.
shell::TwipsRect twips(const QRect& r) {
    return shell::TwipsRect{r.left() * kPictureTwips, r.top() * kPictureTwips,
                            r.width() * kPictureTwips, r.height() * kPictureTwips};
}

// A transparent label with a pointing cursor, so the button drawn in the picture shows through and
// the label only catches the tap.
shell::TapLabel* tap_area(QWidget* parent, const QRect& r) {
    auto* l = new shell::TapLabel(parent);
    shell::set_twips_geometry(l, twips(r));
    l->set_transparent(true);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}
}  // namespace

// Prefixes eight zeros and keeps the last eight characters, so "4521" becomes "00004521" and
// "123456789" becomes "23456789".
QString padded_work_order(const QString& text) {
    return (QString(kWorkOrderDigits, '0') + text).right(kWorkOrderDigits);
}

Form_Search::Form_Search(QWidget* parent) : QWidget(parent) {
    shell::make_dialog_window(this);
    setWindowTitle("Outstanding racks");
    setAutoFillBackground(true);
    const rackpictures::SearchLayout layout;

    Image1 = new QLabel(this);
    shell::set_twips_geometry(Image1, twips(QRect(QPoint(0, 0), layout.size)));
    Image1->setPixmap(QPixmap::fromImage(rackpictures::search_picture()));
    Image1->setScaledContents(true);

    lst_os = new QListWidget(this);
    shell::set_twips_geometry(lst_os, twips(layout.list));
    lst_os->setFrameShape(QFrame::NoFrame);
    lst_os->setSelectionMode(QAbstractItemView::SingleSelection);
    lst_os->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    txt_wo = new QLineEdit(this);
    shell::set_twips_geometry(txt_wo, twips(layout.wo));
    txt_wo->setFrame(false);
    txt_wo->setAlignment(Qt::AlignCenter);
    txt_wo->setMaxLength(kWorkOrderDigits);
    // Together with the eight-character limit, typed input is held to what QIntValidator accepts
    // for 0..99999999.
    txt_wo->setValidator(new QIntValidator(0, 99999999, txt_wo));

    // Each pad key carries its digit as Tag and in slot d, and passes d to lbl_no_Click.
    for (int d = 0; d <= 9; ++d) {
        shell::TapLabel* key = tap_area(this, layout.digit[static_cast<size_t>(d)]);
        key->Tag = QString::number(d);
        lbl_no.slot(d) = key;
        connect(key, &shell::TapLabel::clicked, this,
                [this, d] { shell::handle_event([&] { lbl_no_Click(static_cast<int16_t>(d)); }); });
    }
    lbl_Clear = tap_area(this, layout.clear);
    lbl_Go = tap_area(this, layout.go);
    lbl_Refresh = tap_area(this, layout.refresh);
    lbl_getRack = tap_area(this, layout.get_rack);
    lbl_exit = tap_area(this, layout.exit);

    // Below the pad: why a number search left the rack as it was.
    lbl_note = new QLabel(this);
    shell::set_twips_geometry(lbl_note, twips(QRect(360, 320, 255, 44)));
    lbl_note->setWordWrap(true);
    lbl_note->setAlignment(Qt::AlignCenter);
    lbl_note->setTextFormat(Qt::PlainText);

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(false);

    // Connects a tap label's clicked signal to a member handler, wrapped in shell::handle_event
    // like the other connections.
    auto on = [this](shell::TapLabel* l, void (Form_Search::*handler)()) {
        connect(l, &shell::TapLabel::clicked, this,
                [this, handler] { shell::handle_event([&] { (this->*handler)(); }); });
    };
    on(lbl_Clear, &Form_Search::lbl_Clear_Click);
    on(lbl_Go, &Form_Search::lbl_Go_Click);
    on(lbl_Refresh, &Form_Search::lbl_Refresh_Click);
    on(lbl_getRack, &Form_Search::lbl_getRack_Click);
    on(lbl_exit, &Form_Search::lbl_exit_Click);
    connect(lst_os, &QListWidget::itemDoubleClicked, this,
            [this] { shell::handle_event([&] { lst_os_DblClick(); }); });
    connect(Timer1, &QTimer::timeout, this,
            [this] { shell::handle_event([&] { Timer1_Timer(); }); });
    // Enter in the number field runs the same search as the GO key.
    connect(txt_wo, &QLineEdit::returnPressed, this,
            [this] { shell::handle_event([&] { lbl_Go_Click(); }); });
}

Form_Search::~Form_Search() {
    // Unloads when the caller never did, so the saved status word still comes back.
    if (loaded_ && !unloaded_) Form_Unload();
}

void Form_Search::Form_Load() {
    loaded_ = true;
    // Kept so that Form_Unload can restore it; the station reads "IDLE" while the dialog is
    // loaded.
    status_found_ = g().Station_Status;
    g().Station_Status = "IDLE";

    // Out of sight until the dialog knows whether the technician has to choose.
    shell::set_twips_geometry(
        this, shell::TwipsRect{-32000 * kPictureTwips, -32000 * kPictureTwips, 0, 0});

    if (strAction.isEmpty()) strAction = "FIND";
    strWo.clear();
    strRackDesc.clear();
    // The outputs start as "no choice", so an exit or an empty automatic list returns -1 and "".
    intRackIndex = -1;
    Items = 0;
    ItemCurrent = 0;

    QPalette list_palette = lst_os->palette();
    list_palette.setColor(QPalette::Base, g().Palette[6]);
    list_palette.setColor(QPalette::Highlight, g().clr_Gold);
    list_palette.setColor(QPalette::HighlightedText, g().Palette[6]);
    lst_os->setPalette(list_palette);
    QPalette window_palette = palette();
    window_palette.setColor(QPalette::Window, g().clr_White);
    setPalette(window_palette);
    Set_Font(lst_os, "", "Eurostile", 22, true, g().clr_Gold);
    Set_Font(txt_wo, "", "Eurostile", 26, true, g().clr_Black);
    Set_Font(lbl_note, "", "Arial", 9, true, g().Palette[0]);

    // Fill_Rack_List returns true whenever the query produced columns, even with zero rows.
    g().Records_Found = Fill_Rack_List(g().Curr_TestGroup);

    const int count = lst_os->count();
    // Automatic only when records came back and one of these holds: FIND with a preselected name
    // and at least one row, FIND with exactly one row, or any PREV or NEXT, even with no rows.
    // FIND over three racks with no name shows the dialog.
    const bool automatic =
        g().Records_Found &&
        ((!sSearchRackName.isEmpty() && strAction == "FIND" && count > 0) ||
         (strAction == "FIND" && count == 1) || strAction == "PREV" || strAction == "NEXT");
    // The window stays off screen with no size; Timer1 fires after 1000 ms.
    if (automatic) {
        auto_choice_ = true;
        Timer1->setInterval(kAutoChoiceMs);
        Timer1->start();
        return;
    }
    // Manual choice: the window gets its full size here, and Show_Modal centres it.
    shell::set_twips_geometry(this, shell::TwipsRect{0, 0, kFullWidth, kFullHeight});
}

void Form_Search::Show_Modal(QWidget* owner) {
    if (!loaded_) Form_Load();
    // Shown without activation and fully transparent, so that the modal wait can run while the
    // timer chooses.
    if (auto_choice_) {
        // Shown (so that the modal wait runs) but never seen: no size, off the screen, clear.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setWindowOpacity(0.0);
    } else {
        setWindowOpacity(1.0);
        shell::centre_on_screen(this, owner);
    }
    platform::show_modal(this, owner);
}

void Form_Search::Form_Unload() {
    // Guards against a second unload, since both the caller and the destructor may call it.
    if (unloaded_) return;
    unloaded_ = true;
    Timer1->stop();
    close_list_rows();
    g().Station_Status = status_found_;
    g().Last_Activity = platform::now();
}

bool Form_Search::Fill_Rack_List(const QString& test_group) {
    // The previous result set is closed before the new query replaces it.
    lst_os->clear();
    close_list_rows();
    // One list row per record, holding the trimmed RACK_DESC as its text and RACK_ID under
    // Qt::UserRole.
    list_rows_ = the_Rack().Get_Samples(trim_blanks(test_group), g().Priority_Filter);
    bool filled = false;
    if (list_rows_.column_count() > 0) {
        lst_os->clear();
        Items = 0;
        while (!list_rows_.eof()) {
            auto* item = new QListWidgetItem(trim_blanks(list_rows_.field("RACK_DESC").to_text()));
            item->setData(Qt::UserRole, list_rows_.field("RACK_ID").to_int32());
            lst_os->addItem(item);
            ++Items;
            list_rows_.move_next();
        }
        filled = true;
    }
    // A single rack is preselected, so GET RACK works without a tap.
    if (lst_os->count() == 1) lst_os->setCurrentRow(0);
    match_index_.clear();
    // Only the first exact match is kept, as text; when there is none, choose falls back to the
    // current row.
    if (!sSearchRackName.isEmpty() && lst_os->count() > 0) {
        for (int i = 0; i < lst_os->count(); ++i) {
            if (lst_os->item(i)->text() == sSearchRackName) {
                match_index_ = QString::number(i);
                break;
            }
        }
    }
    return filled;
}

// Finds the loaded rack in the list and, for PREV or NEXT, returns the adjacent entry and sets
// intRackIndex. With the list A, B, C and B loaded, NEXT gives C and index 2. With C loaded, NEXT
// gives C back and the index is left as it was, as it is when the rack is not listed.
QString Form_Search::Find_Neighbour() {
    const QString current = the_Rack().Rack_Desc;
    QString answer = current;
    for (int i = 0; i < lst_os->count(); ++i) {
        if (lst_os->item(i)->text() != current) continue;
        if (strAction == "PREV" && i > 0) {
            answer = lst_os->item(i - 1)->text();
            intRackIndex = static_cast<int16_t>(i - 1);
        } else if (strAction == "NEXT" && i < lst_os->count() - 1) {
            answer = lst_os->item(i + 1)->text();
            intRackIndex = static_cast<int16_t>(i + 1);
        }
        break;
    }
    return answer;
}

void Form_Search::Timer1_Timer() {
    // The interval drops to 0 so the tick runs once.
    Timer1->stop();
    Timer1->setInterval(0);
    auto_choice_ = false;
    // Nothing to choose: hiding ends the modal wait with the "no choice" outputs from load.
    if (lst_os->count() == 0) {
        hide();
        return;
    }
    lst_os->setCurrentRow(0);
    // The neighbour is looked up only while g().Results_Saved is false, and used only when no name
    // is preselected and it differs from the loaded rack. Otherwise the first row stays chosen.
    if (!g().Results_Saved) {
        const QString neighbour = Find_Neighbour();
        if (sSearchRackName.isEmpty() && neighbour != the_Rack().Rack_Desc) {
            lst_os->setCurrentRow(intRackIndex);
        }
    }
    ItemCurrent = static_cast<int16_t>(lst_os->currentRow());
    choose();
}

void Form_Search::lst_os_DblClick() {
    choose();
}

void Form_Search::lbl_getRack_Click() {
    choose();
}

void Form_Search::choose() {
    // A tap on "GET RACK" with nothing selected chooses nothing; the dialog stays open.
    if (lst_os->currentRow() < 0 && match_index_.isEmpty()) return;
    close_list_rows();
    // A match for the preselected name overrides whatever row is selected.
    if (!sSearchRackName.isEmpty() && !match_index_.isEmpty()) {
        lst_os->setCurrentRow(match_index_.toInt());
    }
    const int selected = lst_os->currentRow();
    intRackIndex = static_cast<int16_t>(selected);
    strRackDesc = lst_os->item(selected)->text();
    ItemCurrent = static_cast<int16_t>(selected);
    // Hiding ends Show_Modal's wait; the caller reads intRackIndex, strRackDesc and ItemCurrent.
    hide();
}

void Form_Search::lbl_Go_Click() {
    if (txt_wo->text().isEmpty()) return;
    txt_wo->setText(padded_work_order(txt_wo->text()));
    const QString work_order = txt_wo->text();
    // Sample_Found returns the loaded rack's description when the database names none, so a
    // different name means another rack holds the work order. In that case the outputs are set and
    // the dialog closes.
    found_rack_ = the_Rack().Sample_Found(work_order, g().Curr_TestGroup);
    if (found_rack_ != the_Rack().Rack_Desc) {
        strWo = work_order;
        bSampleFound = true;
        strRackDesc = found_rack_;
        close_list_rows();
        hide();
        return;
    }
    // The answer names the rack already loaded: the sample is on it, or no rack holds it.
    bool on_current_rack = false;
    for (const auto& position : the_Rack().Pos()) {
        if (position->Sample_Desc == work_order && !position->Status.isEmpty()) {
            on_current_rack = true;
        }
    }
    lbl_note->setText(on_current_rack
                          ? "Work order " + work_order + " is on the rack already loaded."
                          : "No outstanding rack holds work order " + work_order + ".");
}

void Form_Search::lbl_no_Click(int16_t Index) {
    // Digits outside 0..9 are ignored, and a digit is appended only while fewer than eight are
    // typed; each key press clears the note.
    if (Index < 0 || Index > 9) return;
    if (txt_wo->text().size() < kWorkOrderDigits)
        txt_wo->setText(txt_wo->text() + QString::number(Index));
    lbl_note->clear();
}

void Form_Search::lbl_Clear_Click() {
    txt_wo->clear();
    lbl_note->clear();
}

void Form_Search::lbl_Refresh_Click() {
    g().Records_Found = Fill_Rack_List(g().Curr_TestGroup);
}

void Form_Search::lbl_exit_Click() {
    // Leaves with no choice: strRackDesc is "" and intRackIndex is -1, while Items and ItemCurrent
    // keep their values.
    close_list_rows();
    strRackDesc.clear();
    intRackIndex = -1;
    hide();
}

void Form_Search::close_list_rows() {
    // Called again and again on the same result set (refill, choose, GO, exit, unload), so the
    // close goes through platform::ignore_error.
    platform::ignore_error([this] { list_rows_.close(); });
}

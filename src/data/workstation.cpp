/*
 * Reports the machine's host name as this workstation's identity.
 */
#include "data/workstation.h"

#include <QSysInfo>

QString workstation_identity() {
    return QSysInfo::machineHostName();
}

#pragma once
// The identity of this workstation as the station's records name it (provenance, queued
// results): the machine's host name.

#include <QString>

QString workstation_identity();

#pragma once
// What the program keeps between runs: whether the user chose UTF-8 output, and the source and
// destination directories of the last conversion. It lives in the user's configuration directory
// (kirlet/kirlet.conf).

#include <QByteArray>

bool SavedWriteUtf8();
void SaveWriteUtf8(bool utf8);

struct PaneDirectories {
    QByteArray source; // as the system names them, bytes and all; empty when none is kept
    QByteArray destination;
};

PaneDirectories SavedDirectories();
void SaveDirectories(const PaneDirectories& directories);

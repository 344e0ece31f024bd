#pragma once
// What the program keeps between runs: only whether the user chose UTF-8 output. It lives in the
// user's configuration directory (kirlet/kirlet.conf).

bool SavedWriteUtf8();
void SaveWriteUtf8(bool utf8);

// A test switch of the simulated key: a disk that another program fills while a run is going.
// When SIMKEY_FILL_DISK_BEFORE_UPDATE names a file, each call of hasp_update first appends to that
// file until the disk refuses a write, and only then installs, so that a test sees what the
// program does with a disk that filled after it made its preparations for the installation. It
// fills only the file system that holds that file: the key file belongs on another one, or the
// key could not take the update either.
#pragma once

inline constexpr char fillDiskBeforeUpdateVariable[] = "SIMKEY_FILL_DISK_BEFORE_UPDATE";

// Appends to the file that SIMKEY_FILL_DISK_BEFORE_UPDATE names until a write falls short, or
// 1 GiB has been written in this call (a switch set by mistake on a large disk ends); does nothing
// when the variable is unset or empty, or when the file cannot be opened.
void fillDiskAsTheSwitchSays();

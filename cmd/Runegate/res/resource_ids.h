#pragma once
// Ids of the executable's resources, shared by runegate.rc and the code that loads them.

#define RUNEGATE_ICON_GROUP 1      // the shell's icon of Runegate.exe
#define RUNEGATE_BACKGROUND 101    // background.jpg, 960 x 560 baseline JPEG
#define RUNEGATE_WINDOW_ICON 102   // window_icon.png, 32 x 32 RGBA

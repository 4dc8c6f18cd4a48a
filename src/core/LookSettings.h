#pragma once

#include <QString>

// The look of the coloured base windows, read from "NewLook.ini" [KYM] of
// the program folder when the program starts.
struct LookSettings {
    bool NewLook = true;    // restyle each coloured window when it is created
    bool UseColors = true;  // apply colours and fonts; off: restyling only marks the window

    static LookSettings read(const QString& programFolder);
};

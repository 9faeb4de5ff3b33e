#pragma once
// Version texts for the About box, from what the platform offers.

#include <QString>

// "Linux 6.1 (Debian GNU/Linux 12 (bookworm))"-like: kernel type and version, product name.
QString OSVersionText();
// The toolkit's version in place of the common-controls level: "Qt 6.4.2".
QString ToolkitVersionText();
// The program's version, "1.0.0".
QString ProgramVersionText();

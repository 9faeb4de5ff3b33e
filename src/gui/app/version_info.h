#pragma once
// Version texts for the About box, from what the platform offers.

#include <QString>

// "Linux 6.1 (Debian GNU/Linux 12 (bookworm))"-like: kernel type and version, product name.
QString OSVersionText();
// The toolkit's version in place of the common-controls level: "Qt 6.4.2".
QString ToolkitVersionText();

// The program's version: major.minor.patch of the release and the build number (the commit
// count of the source tree at configure time, 0 when unknown).
struct TProgramVersion {
    int Major = 0;
    int Minor = 0;
    int Patch = 0;
    int Build = 0;
};
TProgramVersion ProgramVersion();
// "%d.%d.%d.%d": major.minor.patch.build.
QString VersionText(const TProgramVersion& version);
// The program's own version as VersionText shows it, "1.0.0.89".
QString ProgramVersionText();

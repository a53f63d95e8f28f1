#pragma once
#include <QString>

namespace apptest {

// Renders the main window filled with examples/sample.def, the address dialog, the About box
// and the failure box of a refused recipient to PNG files in `folder`; returns the exit code.
int WriteScreenshots(const QString& folder);

}  // namespace apptest

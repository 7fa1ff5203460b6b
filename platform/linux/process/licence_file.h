// Where the text of DRALIN's licence is for the copy that runs, for --version.
#pragma once

#include <string>

// The full path of the first licence file that exists beside this program,
// or "" when none does.
std::string LayerLicenceFile();

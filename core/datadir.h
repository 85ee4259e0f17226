// The data directory: where every data file of the system lives.
#pragma once

#include <string>
#include <string_view>

namespace kr {

// Set once at start-up, before any other task runs; never changed afterwards.
extern std::string dataDir;

// Chooses and creates the data directory: the executable's folder when a probe file can be
// created there, otherwise the "Лавента" folder in the user's configuration folder. Folders
// made here are the owner's only.
void setupDataDir();
// The rule itself, for a given executable folder and configuration folder.
std::string chooseDataDir(const std::string& exeDir, const std::string& configDir);

// The folder holding the running executable.
std::string exeFolder();

// dataDir joined with a file or folder name.
std::string dataPath(std::string_view name);

}  // namespace kr

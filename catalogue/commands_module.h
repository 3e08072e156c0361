#pragma once
// The modules of quorvent-catalogue's commands. The program itself runs only the commands that
// need no more than SQLite (find, show, note, the help), so that they start as fast as a query can;
// it loads the scan's module for a scan, and the module of every command, with the archive, XML and
// drawing libraries it links, for every other command.

namespace catalogue {

/// The module's file: in a build, beside the program; in an install, in the modules' folder.
inline constexpr const char* kCommandsModuleFile = "quorvent-catalogue-commands.so";
/// The name of the module's one entry point, a CommandsModuleEntry.
inline constexpr const char* kCommandsModuleEntry = "quorvent_catalogue_commands_v1";
/// Runs the whole command line with every command and gives the exit status.
using CommandsModuleEntry = int (*)(int argc, char** argv);

/// The scan's module, found as the other is, and its entry point, a CommandsModuleEntry that
/// runs a command line whose command is scan.
inline constexpr const char* kScanModuleFile = "quorvent-catalogue-scan.so";
inline constexpr const char* kScanModuleEntry = "quorvent_catalogue_scan_v1";

}  // namespace catalogue

#pragma once
// Files that are written under a name of their own and take their target's name only when
// complete, so that a job that fails or is ended leaves nothing half-written: the name they have
// meanwhile, what a signal removes, and what a later run removes after one ended by SIGKILL.

#include <optional>
#include <string>

namespace quorvent::sheets {

/// The name a file (or folder) being written for `target` has until it is complete: beside the
/// target, which it can be renamed onto, and marked with this process's id, so that a later run
/// can tell one whose writer is gone.
std::string PartialName(const std::string& target);

/// Removes the partial files and folders of `target` whose writers are gone (one ended by
/// SIGKILL cannot remove its own).
void SweepPartials(const std::string& target);

/// Makes the partial file of `target` (never through a link, never over a file), after sweeping
/// what others left, and notes it for RemoveUnfinishedOutput. Gives its descriptor, and its
/// name in `path`; -1 with errno set when it cannot be made.
int CreatePartialFile(const std::string& target, std::string& path);

/// As CreatePartialFile, a folder, for outputs of several files; false with errno set.
bool CreatePartialFolder(const std::string& target, std::string& path);

/// Starts replacing `target` whole, for a destination that jobs are appended to: a partial file
/// holding a copy of the target's bytes, if it exists, with its mode. Gives the partial's name,
/// or nothing with the reason in `error`.
std::optional<std::string> StartReplacing(const std::string& target, std::string& error);

/// Renames the partial file `path` onto `target`; the reason when that fails (the partial is
/// then removed).
std::optional<std::string> CompletePartial(const std::string& path, const std::string& target);

/// Removes a partial file, or a partial folder with its files, and forgets it.
void RemovePartial(const std::string& path);

/// Forgets a partial that took its target's name.
void ForgetUnfinished(const std::string& path);

/// Removes every partial file and folder of this run that is not complete: for a signal that
/// ends the run before its output is.
void RemoveUnfinishedOutput();

}  // namespace quorvent::sheets

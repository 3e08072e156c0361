#pragma once
// What quorvent does with the signals that end, interrupt, stop and continue it.

namespace quorvent {

/// Starts the signal thread with quorvent's plan. Once, at the top of main().
void StartSignalPlan();

}  // namespace quorvent

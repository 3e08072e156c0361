#pragma once
// Key 3: the label job.

namespace quorvent {

void PrintLabels();

}  // namespace quorvent

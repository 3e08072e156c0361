#include "labels/dialogue.h"

namespace quorvent {

void PrintLabels() {}

}  // namespace quorvent

// Writes the sample label's printer stream to standard output, followed by the reset the
// program sends when it ends, so it can be piped into quorvent-preview.
#include <cstdio>

#include "sheets/sample_label.h"

int main() {
  auto stream = quorvent::sheets::testing::SampleLabelStream();
  const auto reset = quorvent::sheets::testing::ResetSequence();
  stream.insert(stream.end(), reset.begin(), reset.end());
  return std::fwrite(stream.data(), 1, stream.size(), stdout) == stream.size() &&
                 std::fflush(stdout) == 0
             ? 0
             : 1;
}

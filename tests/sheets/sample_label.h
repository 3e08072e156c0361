// The printer bytes of the sample diskette's label, line by line, as the label job sends them.
#ifndef QUORVENT_TESTS_SHEETS_SAMPLE_LABEL_H_
#define QUORVENT_TESTS_SHEETS_SAMPLE_LABEL_H_

#include <cstdint>
#include <string>
#include <vector>

namespace quorvent::sheets::testing {

/// The date printed on the sample label.
inline constexpr const char* kSampleDate = "12-22-2026";

/// The 44 printer lines of the sample label, each without its CR LF.
std::vector<std::string> SampleLabelLines();

/// The whole label: every line followed by CR LF.
std::vector<std::uint8_t> SampleLabelStream();

/// The bytes the program sends when it ends: ESC T, DC2, ESC E, ESC @, CR LF.
std::vector<std::uint8_t> ResetSequence();

}  // namespace quorvent::sheets::testing

#endif  // QUORVENT_TESTS_SHEETS_SAMPLE_LABEL_H_

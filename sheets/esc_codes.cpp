#include "sheets/esc_codes.h"

#include <string_view>

namespace quorvent::sheets {

namespace {

// Parameter bytes of the common 9-pin codes with a fixed count (ESC followed by the letter):
//   0: @ E F G H T M P g 0 1 2 4 5 6 7 8 9 < = > # O SO SI
//   1: 3 A J j S - W ! x k p t R l Q N U s w a SP % I / i r EM m q h +
//   2: $ \ e f ? c
//   3: X
// Codes whose length depends on their parameters are measured in MeasureEscCode:
//   C n (C NUL n sets the page length in inches), D/B n... NUL and b c n... NUL (tab stops),
//   K L Y Z nL nH with n data bytes, * m nL nH with n columns (3 bytes each for m >= 32),
//   ^ m nL nH with 2n data bytes, & NUL n m with 12 bytes per character (attribute and 11
//   columns), : NUL n m, ( c nL nH with n data bytes.
constexpr std::string_view kOneParameter = "3AJjS-W!xkptRlQNUswa %I/i\x19rmqh+";
constexpr std::string_view kTwoParameters = "$\\ef?c";
constexpr std::string_view kThreeParameters = "X";

int FixedParameterCount(std::uint8_t code) {
  const char letter = static_cast<char>(code);
  if (code != 0 && kOneParameter.find(letter) != std::string_view::npos) return 1;
  if (code != 0 && kTwoParameters.find(letter) != std::string_view::npos) return 2;
  if (code != 0 && kThreeParameters.find(letter) != std::string_view::npos) return 3;
  return 0;
}

std::size_t Word(std::uint8_t low, std::uint8_t high) {
  return static_cast<std::size_t>(low) + 256 * static_cast<std::size_t>(high);
}

// Tab-stop lists end with NUL; a printer takes at most `max_values` stops and then stops reading.
std::optional<EscExtent> NulTerminated(std::span<const std::uint8_t> bytes, std::size_t start,
                                       std::size_t max_values) {
  for (std::size_t i = start; i < bytes.size(); ++i) {
    if (bytes[i] == 0) return EscExtent{i + 1, 0};
    if (i - start + 1 == max_values) return EscExtent{i + 1, 0};
  }
  return std::nullopt;
}

}  // namespace

std::optional<EscExtent> MeasureEscCode(std::span<const std::uint8_t> after_esc) {
  if (after_esc.empty()) return std::nullopt;
  const std::uint8_t code = after_esc[0];
  auto need = [&](std::size_t header) { return after_esc.size() >= header; };
  switch (code) {
    case 'C':
      if (!need(2)) return std::nullopt;
      if (after_esc[1] != 0) return EscExtent{2, 0};
      if (!need(3)) return std::nullopt;
      return EscExtent{3, 0};
    case 'D':
      return NulTerminated(after_esc, 1, 32);
    case 'B':
      return NulTerminated(after_esc, 1, 16);
    case 'b':
      if (!need(2)) return std::nullopt;
      return NulTerminated(after_esc, 2, 16);
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
      if (!need(3)) return std::nullopt;
      return EscExtent{3, Word(after_esc[1], after_esc[2])};
    case '*': {
      if (!need(4)) return std::nullopt;
      const std::size_t per_column = after_esc[1] >= 32 ? 3 : 1;
      return EscExtent{4, per_column * Word(after_esc[2], after_esc[3])};
    }
    case '^':
      if (!need(4)) return std::nullopt;
      return EscExtent{4, 2 * Word(after_esc[2], after_esc[3])};
    case '&': {
      if (!need(4)) return std::nullopt;
      const std::uint8_t first = after_esc[2], last = after_esc[3];
      const std::size_t count = last >= first ? last - first + 1u : 0u;
      return EscExtent{4, 12 * count};
    }
    case ':':
      if (!need(4)) return std::nullopt;
      return EscExtent{4, 0};
    case '(':
      if (!need(4)) return std::nullopt;
      return EscExtent{4, Word(after_esc[2], after_esc[3])};
    default: {
      const std::size_t header = 1 + FixedParameterCount(code);
      if (!need(header)) return std::nullopt;
      return EscExtent{header, 0};
    }
  }
}

}  // namespace quorvent::sheets

#pragma once
// Code page 437, the character set of the text screen, as Unicode: what the terminal is asked to
// draw for each byte, and which byte a character typed on a UTF-8 terminal stands for.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvent {

/// The glyph of a screen byte. Every byte has one, control codes and 127 included, because the
/// screen shows bytes below 32 as pictures (a heart for 3, an arrow for 27) rather than acting on
/// them once they are stored in a cell.
char32_t Cp437ToUnicode(std::uint8_t byte);

/// Where the locale cannot encode the glyphs: the letter of the terminal's line-drawing set
/// (VT100 alternate characters: 'l' a top-left corner, 'q' a horizontal line) that comes
/// nearest, with double lines drawn single; 0 for a glyph without one.
char Cp437LineDrawing(std::uint8_t byte);

/// The byte whose glyph is `code_point`, for typed characters: ASCII gives itself, and the
/// accented letters, symbols and line-drawing characters of bytes 128 to 255 give their byte.
/// The pictures of the control codes are not typed characters and give nothing.
std::optional<std::uint8_t> UnicodeToCp437(char32_t code_point);

/// Appends `code_point` to `out` in UTF-8 (one to four bytes).
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace quorvent

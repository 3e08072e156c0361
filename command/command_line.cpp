/*
 * Turns one typed line into a list of commands. ParseCommandLine cuts the line at each '|' and
 * hands the pieces to ParseSimpleCommand, which first lifts out the redirections and then splits
 * what is left into words. No file is opened and no command name is looked up here; that is left
 * to the caller.
 */
#include "command/command_line.h"

#include <cstddef>

namespace command {
namespace {

// Commas, semicolons and equals signs part words as blanks do, so "DIR,A:" has two words.
// EndsFileName does not stop at them: ">A,B" names the one file "A,B".
bool IsDelimiter(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '='; }

/// Whether `c` ends a redirection's file name.
bool EndsFileName(char c) { return c == ' ' || c == '\t' || c == '<' || c == '>' || c == '|'; }

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

/// Parses one command (the text between two '|').
SimpleCommand ParseSimpleCommand(std::string_view text) {
  SimpleCommand command;
  std::string rest;  // the text with its redirections taken out
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c != '<' && c != '>') {
      rest += c;
      ++i;
      continue;
    }
    bool append = c == '>' && i + 1 < text.size() && text[i + 1] == '>';
    i += append ? 2 : 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && !EndsFileName(text[i])) ++i;
    if (i == start) throw CommandError("Syntax error");
    std::string file(text.substr(start, i - start));
    // A later redirection of the same kind replaces an earlier one: "DIR >>X >Y" ends with output
    // "Y" and append false.
    if (c == '<') {
      command.input = file;
    } else {
      command.output = file;
      command.append = append;
    }
    rest += ' ';  // "DIR>X A:" still has two words
  }
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (char c : rest) {
    if (IsDelimiter(c)) {
      flush();
    } else {
      if (c == '/') flush();  // "DIR/W" and "SORT/R/+2" run their switches on
      word += c;
    }
  }
  flush();
  if (words.empty()) throw CommandError("Syntax error");
  command.name = Upper(words.front());
  command.arguments.assign(words.begin() + 1, words.end());
  return command;
}

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (!IsDelimiter(c)) return false;
  }
  return true;
}

}  // namespace

std::vector<SimpleCommand> ParseCommandLine(std::string_view line) {
  std::vector<SimpleCommand> pipeline;
  if (IsBlank(line)) return pipeline;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = line.find('|', start);
    // Without a further '|', bar is npos and the count exceeds what is left, so substr takes the
    // rest. For "DIR|" that rest is empty and ParseSimpleCommand throws.
    pipeline.push_back(ParseSimpleCommand(line.substr(start, bar - start)));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  return pipeline;
}

}  // namespace command

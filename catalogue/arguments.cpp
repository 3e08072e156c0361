#include "catalogue/arguments.h"

namespace catalogue {

bool Arguments::Flag(const std::string& name) {
  bool found = false;
  for (auto it = words_.begin(); it != words_.end();) {
    if (*it == "--") break;
    if (*it == name) {
      found = true;
      it = words_.erase(it);
    } else {
      ++it;
    }
  }
  return found;
}

std::vector<std::string> Arguments::Values(const std::string& name) {
  std::vector<std::string> values;
  for (auto it = words_.begin(); it != words_.end();) {
    if (*it == "--") break;
    if (*it == name) {
      if (it + 1 == words_.end()) throw UsageError("option " + name + " needs a value");
      values.push_back(*(it + 1));
      it = words_.erase(it, it + 2);
    } else if (it->rfind(name + "=", 0) == 0) {
      values.push_back(it->substr(name.size() + 1));
      it = words_.erase(it);
    } else {
      ++it;
    }
  }
  return values;
}

std::optional<std::string> Arguments::Value(const std::string& name) {
  std::vector<std::string> values = Values(name);
  if (values.empty()) return std::nullopt;
  return values.back();
}

std::vector<std::string> Arguments::Operands() {
  std::vector<std::string> operands;
  bool options = true;
  for (const std::string& word : words_) {
    if (options && word == "--") {
      options = false;
    } else if (options && word.size() > 2 && word.starts_with("--")) {
      // Only a long option can be one no command asked for: a word such as "-1" or "-x.img"
      // is an operand (a disk's label, an image's name), as the short options are all taken.
      throw UsageError("unknown option '" + word + "'");
    } else {
      operands.push_back(word);
    }
  }
  return operands;
}

}  // namespace catalogue

#pragma once
// Headless Chromium driven through its DevTools protocol on a pipe (--remote-debugging-pipe:
// commands in on descriptor 3, answers out on 4, each a JSON text ended by NUL), for tests of
// the pages the catalogue writes: open a page at a size, run script in it, type into it, take
// its picture. Every wait has a deadline; the browser is started with a profile of its own and
// ended by its id when the test ends.

#include <fcntl.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "codes/cp437.h"
#include "process/io.h"
#include "process/owned_fd.h"

namespace catalogue::testing {

/// The browser the tests use: QUORVENT_CHROMIUM, else chromium on PATH; empty when none.
inline std::string FindChromium() {
  if (const char* given = std::getenv("QUORVENT_CHROMIUM"); given && *given) return given;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  for (std::size_t at = 0; at <= folders.size();) {
    std::size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    const std::string candidate = folders.substr(at, end - at) + "/chromium";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

/// `text` as a JSON string, quotes included (for the commands' parameters).
inline std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

/// The JSON string that starts at `at` in `json` (at its opening quote), unescaped.
inline std::string JsonStringAt(const std::string& json, std::size_t at) {
  std::string out;

  for (std::size_t i = at + 1; i < json.size() && json[i] != '"'; ++i) {
    if (json[i] != '\\') {
      out += json[i];
      continue;
    }
    const char kind = json[++i];
    if (kind == 'u') {
      char32_t c = std::stoul(json.substr(i + 1, 4), nullptr, 16);
      i += 4;
      if (c >= 0xD800 && c < 0xDC00 && json.compare(i + 1, 2, "\\u") == 0) {
        c = 0x10000 + ((c - 0xD800) << 10) +
            (std::stoul(json.substr(i + 3, 4), nullptr, 16) - 0xDC00);
        i += 6;
      }
      quorvent::AppendUtf8(out, c);
    } else {
      const std::string from = "bfnrt", to = "\b\f\n\r\t";
      const std::size_t known = from.find(kind);
      out += known == std::string::npos ? kind : to[known];
    }
  }
  return out;
}

/// The string value of `"name":"..."` in `json`; empty when there is none.
inline std::string JsonField(const std::string& json, const std::string& name) {
  const std::size_t at = json.find("\"" + name + "\":\"");
  return at == std::string::npos ? "" : JsonStringAt(json, at + name.size() + 3);
}

class Browser {
 public:
  /// Starts `program` headless, with its profile in `profile` (a folder of its own).
  Browser(const std::string& program, const std::string& profile) {
    signal(SIGPIPE, SIG_IGN);  // a browser that is gone is an error of the call, not the end
    int commands[2], answers[2];
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    std::vector<std::string> words = {program,
                                      "--headless",
                                      "--remote-debugging-pipe",
                                      "--user-data-dir=" + profile,
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--no-default-browser-check",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--disable-extensions",
                                      "--hide-scrollbars",
                                      "--mute-audio"};
    // Chromium will not start as root with its sandbox; only then is it turned off.
    if (geteuid() == 0) words.push_back("--no-sandbox");
    words.push_back("about:blank");
    const std::string log = profile + "/browser.log";
    pid_ = fork();
    if (pid_ == 0) {
      // Above the descriptors being placed, so that dup2 never closes one still needed.
      const int in = fcntl(commands[0], F_DUPFD, 10), out = fcntl(answers[1], F_DUPFD, 10);
      const int null = open("/dev/null", O_RDONLY),
                text = open(log.c_str(), O_WRONLY | O_CREAT, 0644);
      dup2(null, 0), dup2(text, 1), dup2(text, 2), dup2(in, 3), dup2(out, 4);
      setpgid(0, 0);
      std::vector<char*> argv;
      for (std::string& word : words) argv.push_back(word.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    process::CloseUnowned(commands[0]);  // the browser's ends
    process::CloseUnowned(answers[1]);
    to_.Reset(commands[1]);
    from_.Reset(answers[0]);
    if (pid_ < 0) throw std::runtime_error("fork");
  }

  ~Browser() {
    if (pid_ <= 0) return;
    to_.Reset();
    from_.Reset();
    // Its whole group: the browser and the helper processes it started.
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  /// Opens `url` in a new page of `width` by `height` pixels and waits until it has loaded.
  void Open(const std::string& url, int width, int height) {
    const std::string target =
        JsonField(Call("Target.createTarget", "{\"url\":\"about:blank\"}", false), "targetId");
    session_ = JsonField(Call("Target.attachToTarget",
                              "{\"targetId\":" + Quoted(target) + ",\"flatten\":true}", false),
                         "sessionId");
    Call("Emulation.setDeviceMetricsOverride", "{\"width\":" + std::to_string(width) +
                                                   ",\"height\":" + std::to_string(height) +
                                                   ",\"deviceScaleFactor\":1,\"mobile\":false}");
    Call("Page.navigate", "{\"url\":" + Quoted(url) + "}");
    const std::string page = url.substr(0, url.find('#'));
    WaitFor("location.href.split('#')[0] === " + Quoted(page) +
            " && document.readyState === 'complete'");
  }

  /// The value of `expression` in the page, as a string.
  std::string Evaluate(const std::string& expression) {
    const std::string answer =
        Call("Runtime.evaluate", "{\"expression\":" + Quoted("String(" + expression + ")") +
                                     ",\"returnByValue\":true,\"awaitPromise\":true}");
    if (answer.find("\"exceptionDetails\"") != std::string::npos)
      throw std::runtime_error("the page threw: " + answer);
    return JsonField(answer, "value");
  }

  /// Waits, up to 10 seconds, until `condition` is true in the page.
  void WaitFor(const std::string& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (Evaluate(condition) != "true") {
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error("the page never came to " + condition);
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
  }

  /// Types `text` where the focus is, as a keyboard's input method would.
  void Type(const std::string& text) {
    Call("Input.insertText", "{\"text\":" + Quoted(text) + "}");
  }

  /// Presses and lets go of the key `key` (a character) on the page.
  void Press(const std::string& key) {
    for (const char* type : {"keyDown", "keyUp"}) {
      Call("Input.dispatchKeyEvent", std::string("{\"type\":\"") + type + "\",\"key\":" +
                                         Quoted(key) + ",\"text\":" + Quoted(key) + "}");
    }
  }

  /// Shows the page as the given media ("print", or "" for the screen).
  void Media(const std::string& media) {
    Call("Emulation.setEmulatedMedia", "{\"media\":" + Quoted(media) + "}");
  }

  /// The page as a PNG, as its viewport shows it.
  std::string Screenshot() {
    const std::string data =
        JsonField(Call("Page.captureScreenshot", "{\"format\":\"png\"}"), "data");
    std::string png(data.size() / 4 * 3 + 3, '\0');
    const int size = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(png.data()),
                                     reinterpret_cast<const unsigned char*>(data.data()),
                                     static_cast<int>(data.size()));
    if (size < 0) throw std::runtime_error("the screenshot is not base64");
    std::size_t padding = 0;
    for (std::size_t i = data.size(); i > 0 && data[i - 1] == '='; --i) ++padding;
    png.resize(static_cast<std::size_t>(size) - padding);
    return png;
  }

 private:
  // Sends `method` with `params` (to the page's session, or to the browser) and gives the answer.
  std::string Call(const std::string& method, const std::string& params, bool to_page = true) {
    const int id = ++last_id_;
    std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + Quoted(method) +
                          ",\"params\":" + params +
                          (to_page ? ",\"sessionId\":" + Quoted(session_) : std::string()) + "}";
    message += '\0';
    if (!process::WriteAll(to_.get(), message))
      throw std::runtime_error("the browser is gone (" + method + ")");
    const std::string mine = "{\"id\":" + std::to_string(id) + ",";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      const std::string answer = Next(deadline, method);
      if (answer.compare(0, mine.size(), mine) != 0) continue;  // an event, or another answer
      if (answer.find("\"error\":{") != std::string::npos &&
          answer.find("\"result\":") == std::string::npos)
        throw std::runtime_error(method + " failed: " + answer);
      return answer;
    }
  }

  std::string Next(std::chrono::steady_clock::time_point deadline, const std::string& method) {
    for (;;) {
      const std::size_t end = buffer_.find('\0');
      if (end != std::string::npos) {
        std::string message = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return message;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd ready{from_.get(), POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0)
        throw std::runtime_error("no answer from the browser to " + method);
      char chunk[65536];
      const ssize_t got = read(from_.get(), chunk, sizeof chunk);
      if (got <= 0) throw std::runtime_error("the browser ended during " + method);
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  pid_t pid_ = -1;
  process::OwnedFd to_, from_;
  int last_id_ = 0;
  std::string session_;
  std::string buffer_;
};

}  // namespace catalogue::testing

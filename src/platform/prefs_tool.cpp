/*
 * Reads or changes one preference store from command-line words, writing results to out and
 * problems to err. Arguments are sorted into options and words and fully checked first, so a
 * mistyped call ends before the store is touched. An existing file then goes through a read-only
 * open, which answers list and get and tells delete whether its key is there. Only set and delete
 * go on to close that view, open the store again for writing, and commit a single change.
 */
#include <charconv>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "platform/log.h"
#include "platform/prefs.h"
#include "platform/printable.h"
#include "platform/sqlite_file.h"
#include "platform/store_report.h"

namespace fl {

// ---- the command-line tool

namespace {

constexpr const char* kUsage =
    "usage: fireline prefs --prefs PATH list\n"
    "       fireline prefs --prefs PATH get KEY\n"
    "       fireline prefs --prefs PATH set KEY int|float|string VALUE\n"
    "       fireline prefs --prefs PATH delete KEY\n"
    "Put -- before a key or value that starts with --.\n"
    "list prints key TAB type TAB value, one key a line. In keys and values a backslash prints\n"
    "as \\\\, a newline as \\n, a carriage return as \\r, a tab as \\t and any other control\n"
    "character as \\xNN (two hex digits), so every key stays on its own line; get prints the\n"
    "value exactly as stored.\n";

// Succeeds only when the whole text is one number that fits T. For int, "12x" fails because
// parsing stops at the x, before the end of the text, and "2147483648" fails as out of range.
// from_chars skips no leading space and takes no plus sign, so " 5" and "+5" fail too.
template <class T>
bool parseNumber(std::string_view text, T& out) {
  if (text.empty()) return false;
  auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return res.ec == std::errc() && res.ptr == text.data() + text.size();
}

std::string formatValue(const Prefs::Entry& e) {
  switch (e.type) {
    case Prefs::Type::Int: return std::to_string(e.i);
    case Prefs::Type::Float: return formatFloat(e.f);
    case Prefs::Type::String: return e.s;
  }
  // Reached only if e.type holds none of the three values above.
  return {};
}

// Shows the engine log's lines (why a file cannot be read, for example) on the tool's err.
class LogToStream {
 public:
  // The sink keeps a reference to err, so the stream must outlive this object. Copying is deleted
  // because two owners would remove the same sink id.
  explicit LogToStream(std::ostream& err)
      : id_(Log::addSink([&err](const LogLine& l) { err << l.text << '\n'; })) {}
  ~LogToStream() { Log::removeSink(id_); }
  LogToStream(const LogToStream&) = delete;
  LogToStream& operator=(const LogToStream&) = delete;

 private:
  int id_;
};

}  // namespace

// Returns 0 on success or --help, 2 when the arguments are wrong, and 1 when the store cannot be
// read or written or the key is missing.
int prefsToolMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string path;
  bool havePath = false;
  std::vector<std::string> words;
  bool optionsDone = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A single dash does not make an option, so "set k int -5" needs no "--" before the number.
    // After "--" even "--prefs" is a plain word, so the path has to come earlier.
    if (optionsDone || !a.starts_with("--")) {
      words.push_back(a);
    } else if (a == "--") {
      optionsDone = true;
    } else if (a == "--help") {
      out << kUsage;
      return 0;
    } else if (a == "--prefs") {
      if (i + 1 >= args.size()) {
        err << "fireline prefs: --prefs needs a path\n" << kUsage;
        return 2;
      }
      path = args[++i];
      havePath = true;
    } else if (a.starts_with("--prefs=")) {
      // "--prefs=" is 8 characters long. With nothing after it the path is empty, which the check
      // after the loop rejects.
      path = a.substr(8);
      havePath = true;
    } else {
      err << "fireline prefs: unknown option " << a << "\n" << kUsage;
      return 2;
    }
  }
  if (!havePath || path.empty()) {
    err << "fireline prefs: --prefs PATH is required\n" << kUsage;
    return 2;
  }
  if (words.empty()) {
    err << "fireline prefs: no command given\n" << kUsage;
    return 2;
  }
  const std::string& cmd = words[0];
  // The count includes the command itself: set, KEY, type and VALUE make 4. Zero marks an unknown
  // command.
  const size_t wanted = cmd == "list"                      ? 1
                        : (cmd == "get" || cmd == "delete") ? 2
                        : cmd == "set"                      ? 4
                                                            : 0;
  if (wanted == 0) {
    err << "fireline prefs: unknown command " << cmd << "\n" << kUsage;
    return 2;
  }
  if (words.size() != wanted) {
    err << "fireline prefs: wrong number of arguments for " << cmd << "\n" << kUsage;
    return 2;
  }

  // Check the value before touching the file.
  Prefs::Type type = Prefs::Type::Int;
  int intValue = 0;
  float floatValue = 0;
  if (cmd == "set") {
    const std::string& typeName = words[2];
    const std::string& value = words[3];
    if (typeName == "int") {
      if (!parseNumber(value, intValue)) {
        err << "fireline prefs: \"" << value << "\" is not a 32-bit integer\n";
        return 2;
      }
    } else if (typeName == "float") {
      type = Prefs::Type::Float;
      if (!parseNumber(value, floatValue)) {
        err << "fireline prefs: \"" << value << "\" is not a 32-bit float\n";
        return 2;
      }
    } else if (typeName == "string") {
      type = Prefs::Type::String;
    } else {
      err << "fireline prefs: unknown type " << typeName << " (int, float or string)\n";
      return 2;
    }
  }

  // Declared before prefs and so destroyed after it: the sink is still there while prefs shuts
  // down.
  LogToStream logToErr(err);
  QuietStoreReports quiet;  // the log lines above already reach err
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link counts as existing, as does a path
  // whose status cannot be determined. Both then have to pass the read-only open.
  const bool exists =
      std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found;
  Prefs prefs;
  // An existing file is first opened read-only: the tool never moves aside or rewrites a file that
  // is not a store, unlike the game, which must go on.
  if (exists && !prefs.open(path, Prefs::OpenMode::ReadOnly)) {
    err << "fireline prefs: cannot read " << path << "; the file is left as it is\n";
    return 1;
  }

  if (cmd == "list") {
    for (const auto& e : prefs.entries()) {
      out << printable(e.key) << '\t' << toString(e.type) << '\t' << printable(formatValue(e)) << '\n';
    }
    return 0;
  }
  const std::string& key = words[1];
  if (cmd == "get" || cmd == "delete") {
    if (!prefs.hasKey(key)) {
      err << "fireline prefs: no key \"" << key << "\" in " << path << "\n";
      return 1;
    }
    if (cmd == "get") {
      for (const auto& e : prefs.entries()) {
        if (e.key == key) out << formatValue(e) << '\n';
      }
      return 0;
    }
  }

  prefs.close();
  // A change that does not get through leaves the folder as it was, without a new empty store.
  const sqlite::Leftovers before(path);
  // The pending change is dropped before closing, since stopping a Committer flushes what it still
  // holds. New files are removed last, once the connection is closed.
  auto failed = [&](const char* what) {
    prefs.discardUncommitted();
    prefs.close();
    before.removeNew();
    err << "fireline prefs: " << what << " " << path << "\n";
    return 1;
  };
  if (!prefs.open(path)) return failed("cannot write");
  if (cmd == "delete") {
    prefs.deleteKey(key);
  } else if (type == Prefs::Type::Int) {
    prefs.setInt(key, intValue);
  } else if (type == Prefs::Type::Float) {
    prefs.setFloat(key, floatValue);
  } else {
    prefs.setString(key, words[3]);
  }
  if (!prefs.commit()) return failed("could not save to");
  prefs.close();
  return 0;
}

}  // namespace fl

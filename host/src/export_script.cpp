// The export command's program, evaluated in the host's JavaScriptCore and given the host's
// services through `velumoCli`. Everything the program calls runs on the main thread, except the
// commands (read on a thread of their own, run on their lanes) and the QR encoder (a second script
// engine on a thread of its own), which answer through the main loop.
#include "export_script.h"

#include <fcntl.h>
#include <glib.h>
#include <jsc/jsc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <map>
#include <stdexcept>
#include <utility>
#include <variant>

#include "file_io.h"
#include "os_errors.h"
#include "output/output_engine.h"
#include "output/pictures.h"
#include "output/text_metrics.h"
#include "worker_pool.h"

namespace velumo {
namespace {

using nlohmann::json;

constexpr gunichar kReplacement = 0xFFFD;

constexpr gsize kCollectEveryBytes = 16 * 1024 * 1024;

void appendChar(std::string& out, gunichar c) {
  char buffer[6];
  out.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(c, buffer)));
}

bool startsWith(std::string_view bytes, std::string_view mark) {
  return bytes.substr(0, mark.size()) == mark;
}

// UTF-8 kept as it is, a malformed byte made U+FFFD. GLib counts NUL as malformed; it is not.
std::optional<std::string> decodeUtf8(std::string_view bytes, bool fatal) {
  if (startsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const char* end = nullptr;
    g_utf8_validate_len(bytes.data(), bytes.size(), &end);
    const auto valid = static_cast<std::size_t>(end - bytes.data());
    out.append(bytes.data(), valid);
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    if (bytes.front() == '\0') {
      out.push_back('\0');
    } else if (fatal) {
      return std::nullopt;
    } else {
      appendChar(out, kReplacement);
    }
    bytes.remove_prefix(1);
  }
  return out;
}

std::optional<std::string> decodeUtf16(std::string_view bytes, bool bigEndian, bool fatal) {
  if (startsWith(bytes, bigEndian ? "\xFE\xFF" : "\xFF\xFE")) bytes.remove_prefix(2);
  std::string out;
  out.reserve(bytes.size());
  const auto unit = [&](std::size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<gunichar>(bigEndian ? (a << 8) | b : (b << 8) | a);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const gunichar first = unit(i);
    if (first >= 0xD800 && first <= 0xDBFF && i + 3 < bytes.size()) {
      const gunichar second = unit(i + 2);
      if (second >= 0xDC00 && second <= 0xDFFF) {
        appendChar(out, 0x10000 + ((first - 0xD800) << 10) + (second - 0xDC00));
        i += 2;
        continue;
      }
    }
    if (first >= 0xD800 && first <= 0xDFFF) {
      if (fatal) return std::nullopt;
      appendChar(out, kReplacement);
    } else {
      appendChar(out, first);
    }
  }
  if (i < bytes.size()) {  // an odd byte at the end
    if (fatal) return std::nullopt;
    appendChar(out, kReplacement);
  }
  return out;
}

// Windows-1252 as the web's decoders read it: bytes 0x80 to 0x9F have letters and marks of their
// own (five of them, unassigned, stay the C1 controls), every other byte is its Latin-1 character.
std::string decodeWindows1252(std::string_view bytes) {
  static constexpr std::array<gunichar, 32> kHigh = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      appendChar(out, byte < 0xA0 ? kHigh[byte - 0x80] : byte);
    }
  }
  return out;
}

std::string textOf(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string text(data == nullptr ? "" : data, size);
  g_bytes_unref(bytes);
  return text;
}

// A Uint8Array in `context` over bytes this side owns until the script engine lets go of them.
JSCValue* byteArray(JSCContext* context, std::string bytes) {
  auto* kept = new std::string(std::move(bytes));
  JSCValue* buffer = jsc_value_new_array_buffer(
      context, kept->data(), kept->size(),
      [](gpointer data) { delete static_cast<std::string*>(data); }, kept);
  JSCValue* array = jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0, -1);
  g_object_unref(buffer);
  return array;
}

JSCValue* utf8Of(JSCContext* context, JSCValue* text) {
  GBytes* bytes = jsc_value_to_string_as_bytes(text);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string copy(data == nullptr ? "" : data, size);
  g_bytes_unref(bytes);
  return byteArray(context, std::move(copy));
}

JSCValue* encodeUtf8Here(GPtrArray* args, JSCContext* context) {
  return utf8Of(context, static_cast<JSCValue*>(g_ptr_array_index(args, 0)));
}

}  // namespace

std::optional<std::string> decodeToUtf8(std::string_view bytes, std::string_view encoding,
                                        bool fatal) {
  if (encoding == "utf-8") return decodeUtf8(bytes, fatal);
  if (encoding == "utf-16le") return decodeUtf16(bytes, false, fatal);
  if (encoding == "utf-16be") return decodeUtf16(bytes, true, fatal);
  if (encoding == "windows-1252") return decodeWindows1252(bytes);
  return std::nullopt;
}

// The designer's QR encoder in a script engine of its own, on the thread that calls it: made on its
// first call, from the export program's QR part.
class QrEncoder {
 public:
  explicit QrEncoder(std::string program) : program_(std::move(program)) {}
  ~QrEncoder() {
    if (encode_) g_object_unref(encode_);
    if (context_) g_object_unref(context_);
    if (machine_) g_object_unref(machine_);
  }
  QrEncoder(const QrEncoder&) = delete;
  QrEncoder& operator=(const QrEncoder&) = delete;

  // The packed symbols of a JSON list of texts; nothing, and `error` set, when it cannot encode.
  std::optional<std::string> encode(const std::string& textsJson, std::string& error) {
    if (!encode_ && !start(error)) return std::nullopt;
    JSCValue* packed =
        jsc_value_function_call(encode_, G_TYPE_STRING, textsJson.c_str(), G_TYPE_NONE);
    std::optional<std::string> result;
    if (packed != nullptr && jsc_value_is_typed_array(packed)) {
      gsize length = 0;
      const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(packed, &length));
      result.emplace(data, length);
    } else {
      error = exceptionText("el codificador de QR no respondió");
    }
    if (packed) g_object_unref(packed);
    return result;
  }

 private:
  bool start(std::string& error) {
    machine_ = jsc_virtual_machine_new();
    context_ = jsc_context_new_with_virtual_machine(machine_);
    // The encoder only needs a text encoder from the host: UTF-8 bytes of a text.
    JSCValue* host = jsc_value_new_object(context_, nullptr, nullptr);
    JSCValue* encodeUtf8 = jsc_value_new_function_variadic(
        context_, "encodeUtf8", G_CALLBACK(encodeUtf8Here), context_, nullptr, JSC_TYPE_VALUE);
    jsc_value_object_set_property(host, "encodeUtf8", encodeUtf8);
    g_object_unref(encodeUtf8);
    jsc_context_set_value(context_, "velumoCli", host);
    g_object_unref(host);
    JSCValue* done = jsc_context_evaluate_with_source_uri(context_, program_.data(),
                                                          static_cast<gssize>(program_.size()),
                                                          "velumo://export-qr.js", 1);
    if (done) g_object_unref(done);
    std::string().swap(program_);
    JSCValue* encode = jsc_context_get_value(context_, "encodeQrBatch");
    if (jsc_context_get_exception(context_) != nullptr || !jsc_value_is_function(encode)) {
      error = exceptionText("el codificador de QR no se pudo cargar");
      g_object_unref(encode);
      return false;
    }
    encode_ = encode;
    return true;
  }

  std::string exceptionText(const char* fallback) {
    JSCException* exception = jsc_context_get_exception(context_);
    if (exception == nullptr) return fallback;
    gchar* report = jsc_exception_report(exception);
    std::string text = report ? report : fallback;
    g_free(report);
    jsc_context_clear_exception(context_);
    return text;
  }

  std::string program_;
  JSCVirtualMachine* machine_ = nullptr;
  JSCContext* context_ = nullptr;
  JSCValue* encode_ = nullptr;
};

struct ExportScript::State {
  Services services;
  JSCContext* context = nullptr;
  JSCValue* undefined = nullptr;  // what a missing argument reads as
  // Calls and timers the program waits for; while there are none, nothing can wake it.
  int pending = 0;
  std::map<guint, std::pair<guint, JSCValue*>> timers;  // timer id → (source, callback)
  guint lastTimer = 0;
  bool stalledSaid = false;
  // Where the commands run; the reader below hands calls to it, so it ends after the reader.
  std::unique_ptr<CommandLanes> lanes;
  // Reads the arguments of lane commands in call order, so that a batch of sheets is parsed while
  // the engine's thread paints the one before.
  WorkerPool reader{1};
  // Encodes QR codes ahead of the layout, in a script engine of its own on this pool's one thread.
  std::unique_ptr<QrEncoder> qrEncoder;
  WorkerPool qrThread{1};

  JSCValue* argument(GPtrArray* args, guint i) {
    return i < args->len ? static_cast<JSCValue*>(g_ptr_array_index(args, i)) : undefined;
  }
  std::string text(GPtrArray* args, guint i) { return textOf(argument(args, i)); }
  double number(GPtrArray* args, guint i) { return jsc_value_to_double(argument(args, i)); }
  bool flag(GPtrArray* args, guint i) { return jsc_value_to_boolean(argument(args, i)); }

  JSCValue* fail(const std::string& message, const char* name = nullptr) {
    if (name) {
      jsc_context_throw_with_name(context, name, message.c_str());
    } else {
      jsc_context_throw(context, message.c_str());
    }
    return jsc_value_new_undefined(context);
  }

  output::TextFont font(GPtrArray* args) {
    return {text(args, 0), number(args, 1), flag(args, 2), flag(args, 3)};
  }

  // After the program has had its turn: with nothing left to wait for, it can never end.
  void checkStalled() {
    if (pending > 0 || !timers.empty() || stalledSaid) return;
    stalledSaid = true;
    if (services.stalled) services.stalled();
  }

  void call(JSCValue* function, const std::string& argument) {
    JSCValue* result =
        jsc_value_function_call(function, G_TYPE_STRING, argument.c_str(), G_TYPE_NONE);
    if (result) g_object_unref(result);
    jsc_context_clear_exception(context);
  }
};

namespace {

using State = ExportScript::State;

JSCValue* job(GPtrArray*, State* s) {
  JSCValue* text = jsc_value_new_string(s->context, s->services.job.c_str());
  // Handed over once: the project text need not stay twice in memory.
  std::string().swap(s->services.job);
  return text;
}

JSCValue* fileSize(GPtrArray* args, State* s) {
  const std::string path = s->text(args, 0);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return s->fail(osErrorDescription(errno));
  return jsc_value_new_number(s->context, static_cast<double>(info.st_size));
}

// Reads a file from `start` into `into` (fewer bytes where it ends first), opened and checked as
// readFileBytes opens a whole one; how many bytes it read.
std::optional<std::size_t> readFileAt(const std::string& path, std::uint64_t start, char* into,
                                      std::size_t length, std::string& description) {
  struct stat info {};
  const int fd = openForReading(path, description, info);
  if (fd < 0) return std::nullopt;
  std::size_t used = 0;
  while (used < length) {
    const ssize_t got = ::pread(fd, into + used, length - used, static_cast<off_t>(start + used));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      description = osErrorDescription(errno);
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
  }
  ::close(fd);
  return used;
}

// Fills the program's byte array with a file's bytes from a position: a data file is read a piece
// at a time into one array, so that its bytes are never all held, nor left for the collector.
JSCValue* readFileInto(GPtrArray* args, State* s) {
  JSCValue* into = s->argument(args, 2);
  const double start = s->number(args, 1);
  if (!jsc_value_is_typed_array(into) || !(start >= 0)) {
    return s->fail("readFileInto espera una posición y bytes", "TypeError");
  }
  gsize length = 0;
  auto* data = static_cast<char*>(jsc_value_typed_array_get_data(into, &length));
  std::string description;
  auto read =
      readFileAt(s->text(args, 0), static_cast<std::uint64_t>(start), data, length, description);
  if (!read) return s->fail(description);
  return jsc_value_new_number(s->context, static_cast<double>(*read));
}

JSCValue* measureWidth(GPtrArray* args, State* s) {
  return jsc_value_new_number(s->context,
                              s->services.measurer->width(s->font(args), s->text(args, 4)));
}

JSCValue* measureMetrics(GPtrArray* args, State* s) {
  const output::LineMetrics m = s->services.measurer->metrics(s->font(args));
  return jsc_value_new_array(s->context, G_TYPE_DOUBLE, m.ascent, G_TYPE_DOUBLE, m.descent,
                             G_TYPE_NONE);
}

JSCValue* pictureSize(GPtrArray* args, State* s) {
  try {
    const output::Picture picture = output::decodePictureUrl(s->text(args, 0));
    return jsc_value_new_array(s->context, G_TYPE_DOUBLE, picture.width, G_TYPE_DOUBLE,
                               picture.height, G_TYPE_NONE);
  } catch (const output::OutputError&) {
    return jsc_value_new_null(s->context);  // not a picture the engine can draw
  }
}

JSCValue* encodeUtf8(GPtrArray* args, State* s) { return utf8Of(s->context, s->argument(args, 0)); }

JSCValue* stringOfUtf8(State* s, GBytes* bytes) {
  JSCValue* value = jsc_value_new_string_from_bytes(s->context, bytes);
  g_bytes_unref(bytes);
  return value;
}

JSCValue* decodeText(GPtrArray* args, State* s) {
  JSCValue* input = s->argument(args, 0);
  if (!jsc_value_is_typed_array(input)) return s->fail("se esperaban bytes", "TypeError");
  gsize length = 0;
  const auto* data = static_cast<const char*>(jsc_value_typed_array_get_data(input, &length));
  const std::string encoding = s->text(args, 1);
  const bool fatal = s->flag(args, 2);
  // With `ignoreBOM` a leading mark is the character U+FEFF, as a piece of a file that happens to
  // start with one must read: the conversion drops one mark, so it is given one more (a copy, for
  // this rare piece only).
  const std::string_view mark = encoding == "utf-8"      ? "\xEF\xBB\xBF"
                                : encoding == "utf-16le" ? "\xFF\xFE"
                                : encoding == "utf-16be" ? "\xFE\xFF"
                                                         : "";
  const std::string_view bytes(data, length);
  std::string marked;
  if (s->flag(args, 3) && !mark.empty() && startsWith(bytes, mark)) {
    marked.append(mark).append(bytes);
  }
  // Valid UTF-8 without a mark or a NUL, most files, goes to the engine as it is: no copy.
  if (encoding == "utf-8" && !startsWith(bytes, "\xEF\xBB\xBF") &&
      g_utf8_validate_len(data, length, nullptr)) {
    return stringOfUtf8(s, g_bytes_new_static(data, length));
  }
  auto text = decodeToUtf8(marked.empty() ? bytes : marked, encoding, fatal);
  if (!text) {
    return s->fail("The encoded data was not valid for encoding " + encoding, "TypeError");
  }
  auto* kept = new std::string(std::move(*text));
  return stringOfUtf8(s, g_bytes_new_with_free_func(
                             kept->data(), kept->size(),
                             [](gpointer d) { delete static_cast<std::string*>(d); }, kept));
}

struct Timer {
  State* state;
  guint id;
};

JSCValue* setTimer(GPtrArray* args, State* s) {
  JSCValue* callback = s->argument(args, 0);
  if (!jsc_value_is_function(callback)) return s->fail("setTimeout espera una función");
  const double ms = s->number(args, 1);
  const guint id = ++s->lastTimer;
  const guint source = g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms > 0 ? static_cast<guint>(ms) : 0,
      [](gpointer data) -> gboolean {
        const auto* timer = static_cast<Timer*>(data);
        State* state = timer->state;
        auto found = state->timers.find(timer->id);
        if (found == state->timers.end()) return G_SOURCE_REMOVE;
        JSCValue* function = found->second.second;
        state->timers.erase(found);
        JSCValue* result = jsc_value_function_call(function, G_TYPE_NONE);
        if (result) g_object_unref(result);
        jsc_context_clear_exception(state->context);
        g_object_unref(function);
        state->checkStalled();
        return G_SOURCE_REMOVE;
      },
      new Timer{s, id}, [](gpointer data) { delete static_cast<Timer*>(data); });
  s->timers[id] = {source, JSC_VALUE(g_object_ref(callback))};
  return jsc_value_new_number(s->context, id);
}

JSCValue* clearTimer(GPtrArray* args, State* s) {
  const auto id = static_cast<guint>(s->number(args, 0));
  if (auto found = s->timers.find(id); found != s->timers.end()) {
    g_source_remove(found->second.first);
    g_object_unref(found->second.second);
    s->timers.erase(found);
  }
  return jsc_value_new_undefined(s->context);
}

// One answer on its way back to the program: `settle` calls one of its two callbacks.
struct Answer {
  State* state;
  JSCValue* resolve;
  JSCValue* reject;
  std::function<void(State*, JSCValue* resolve, JSCValue* reject)> settle;
};

// Settles a call on the main thread, where the program runs, from whatever thread answered it.
void settleOnMainThread(State* s, JSCValue* resolve, JSCValue* reject,
                        std::function<void(State*, JSCValue*, JSCValue*)> settle) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* answer = static_cast<Answer*>(data);
        State* state = answer->state;
        state->pending--;
        answer->settle(state, answer->resolve, answer->reject);
        state->checkStalled();
        return G_SOURCE_REMOVE;
      },
      new Answer{s, resolve, reject, std::move(settle)},
      [](gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        g_object_unref(answer->resolve);
        g_object_unref(answer->reject);
        delete answer;
      });
}

void answerOnMainThread(State* s, JSCValue* resolve, JSCValue* reject, CommandOutcome outcome) {
  settleOnMainThread(s, resolve, reject,
                     [outcome = std::move(outcome)](State* state, JSCValue* ok, JSCValue* failed) {
                       if (outcome.ok) {
                         state->call(ok, outcome.value.dump());
                       } else {
                         state->call(failed, outcome.error);
                       }
                     });
}

// The arguments of a call, read and checked as the bridge checks them; the refusal otherwise.
std::variant<json, CommandOutcome> checkedArguments(const CommandTable& table,
                                                    const std::string& name,
                                                    const std::string& argsText) {
  json args = json::parse(argsText, nullptr, false);
  if (args.is_discarded()) return CommandOutcome::failure(argumentsNotObjectError(name));
  auto checked = table.check(name, std::move(args));
  if (!checked.command) return CommandOutcome::failure(checked.error);
  if (!checked.command->body) return CommandOutcome::failure(notAvailableError(name));
  return std::move(checked.arguments);
}

CommandOutcome runBody(const CommandSpec& spec, json args) {
  try {
    return spec.body(std::move(args));
  } catch (const std::exception& error) {
    return CommandOutcome::failure(error.what());
  }
}

CommandOutcome runChecked(const CommandTable& table, const std::string& name,
                          const std::string& argsText) {
  auto args = checkedArguments(table, name, argsText);
  if (auto* refused = std::get_if<CommandOutcome>(&args)) return std::move(*refused);
  return runBody(*table.find(name), std::get<json>(std::move(args)));
}

// Runs a command as the window's bridge does, except that the arguments come as JSON text and are
// read off the main thread: a batch of sheets is parsed neither on the thread that lays out the
// next one nor on the engine's thread that paints the last.
JSCValue* invoke(GPtrArray* args, State* s) {
  const std::string name = s->text(args, 0);
  std::string argsText = s->text(args, 1);
  JSCValue* resolve = s->argument(args, 2);
  JSCValue* reject = s->argument(args, 3);
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) {
    return s->fail("invoke espera dos funciones");
  }
  g_object_ref(resolve);
  g_object_ref(reject);
  s->pending++;
  auto reply = [s, resolve, reject](CommandOutcome outcome) {
    answerOnMainThread(s, resolve, reject, std::move(outcome));
  };
  const CommandTable& table = *s->services.table;
  const CommandSpec* spec = table.find(name);
  if (spec == nullptr) {
    reply(CommandOutcome::failure(unknownCommandError(name)));
  } else if (spec->binder) {
    // Bound here, in call order: a cancel marks its run stopped the moment it is asked for.
    auto checked = table.check(name, json::parse(argsText, nullptr, false));
    if (!checked.command) {
      reply(CommandOutcome::failure(checked.error));
    } else {
      auto task = spec->binder(checked.arguments);
      s->lanes->post(spec->lane, [task = std::move(task), reply] { reply(task()); });
    }
  } else if (spec->lane == CommandLane::Worker || spec->lane == CommandLane::Direct) {
    s->lanes->post(spec->lane, [&table, name, argsText = std::move(argsText), reply] {
      reply(runChecked(table, name, argsText));
    });
  } else {
    // Read on the reader's thread, then run on the lane's own threads, both in call order.
    s->reader.post([s, &table, spec, name, argsText = std::move(argsText), reply] {
      auto args = checkedArguments(table, name, argsText);
      if (auto* refused = std::get_if<CommandOutcome>(&args)) {
        reply(std::move(*refused));
        return;
      }
      auto checked = std::make_shared<json>(std::get<json>(std::move(args)));
      s->lanes->post(spec->lane,
                     [spec, checked, reply] { reply(runBody(*spec, std::move(*checked))); });
    });
  }
  return jsc_value_new_undefined(s->context);
}

JSCValue* encodeQr(GPtrArray* args, State* s) {
  std::string texts = s->text(args, 0);
  JSCValue* resolve = s->argument(args, 1);
  JSCValue* reject = s->argument(args, 2);
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) {
    return s->fail("encodeQr espera dos funciones");
  }
  g_object_ref(resolve);
  g_object_ref(reject);
  s->pending++;
  s->qrThread.post([s, resolve, reject, texts = std::move(texts)] {
    std::string error;
    auto packed = std::make_shared<std::optional<std::string>>(s->qrEncoder->encode(texts, error));
    settleOnMainThread(
        s, resolve, reject, [packed, error](State* state, JSCValue* ok, JSCValue* failed) {
          if (!*packed) {
            state->call(failed, error);
            return;
          }
          JSCValue* array = byteArray(state->context, std::move(**packed));
          JSCValue* result = jsc_value_function_call(ok, JSC_TYPE_VALUE, array, G_TYPE_NONE);
          if (result) g_object_unref(result);
          g_object_unref(array);
          jsc_context_clear_exception(state->context);
        });
  });
  return jsc_value_new_undefined(s->context);
}

void define(State* s, JSCValue* object, const char* name, JSCValue* (*body)(GPtrArray*, State*)) {
  JSCValue* function = jsc_value_new_function_variadic(s->context, name, G_CALLBACK(body), s,
                                                       nullptr, JSC_TYPE_VALUE);
  jsc_value_object_set_property(object, name, function);
  g_object_unref(function);
}

}  // namespace

ExportScript::ExportScript(Services services) : state_(std::make_unique<State>()) {
  state_->services = std::move(services);
  state_->lanes = std::make_unique<CommandLanes>(*state_->services.pool);
  state_->qrEncoder = std::make_unique<QrEncoder>(std::move(state_->services.qrProgram));
  // With data files to read, a collection after every 16 MB made: a file makes a row and a string
  // for every cell, and the engine's default let that garbage grow to many times the file before
  // collecting it (a 48 MB file of 3 million rows peaked at 670–910 MB; 390–410 MB with this, where
  // 8 and 64 MB gave 670–780 and 450–470 MB). Without, the default: collecting that often made a
  // 500-sheet run a fifth slower. (Read from the environment when the engine starts: its options
  // API does not keep a size.)
  // Every collection a whole one, too: the young generation's collections left a file's pieces,
  // already parsed, for the whole ones, and a 48 MB file peaked at 290-300 MB; 205-215 MB so.
  if (state_->services.readsDataFiles) {
    g_setenv("JSC_gcMaxHeapSize", std::to_string(kCollectEveryBytes).c_str(), FALSE);
    g_setenv("JSC_useGenerationalGC", "false", FALSE);
  }
  state_->context = jsc_context_new();
  state_->undefined = jsc_value_new_undefined(state_->context);
  State* s = state_.get();
  JSCValue* host = jsc_value_new_object(s->context, nullptr, nullptr);
  define(s, host, "job", job);
  define(s, host, "fileSize", fileSize);
  define(s, host, "readFileInto", readFileInto);
  define(s, host, "invoke", invoke);
  define(s, host, "measureWidth", measureWidth);
  define(s, host, "measureMetrics", measureMetrics);
  define(s, host, "pictureSize", pictureSize);
  define(s, host, "encodeQr", encodeQr);
  define(s, host, "encodeUtf8", encodeUtf8);
  define(s, host, "decodeText", decodeText);
  define(s, host, "setTimeout", setTimer);
  define(s, host, "clearTimeout", clearTimer);
  jsc_context_set_value(s->context, "velumoCli", host);
  g_object_unref(host);
}

ExportScript::~ExportScript() {
  for (auto& [id, timer] : state_->timers) {
    g_source_remove(timer.first);
    g_object_unref(timer.second);
  }
  g_object_unref(state_->undefined);
  g_object_unref(state_->context);
}

void ExportScript::start(const std::string& program, const std::string& sourceName) {
  JSCValue* result = jsc_context_evaluate_with_source_uri(
      state_->context, program.data(), static_cast<gssize>(program.size()), sourceName.c_str(), 1);
  if (result) g_object_unref(result);
  if (JSCException* exception = jsc_context_get_exception(state_->context)) {
    gchar* report = jsc_exception_report(exception);
    std::string what = report ? report : "el programa de exportación no se pudo evaluar";
    g_free(report);
    jsc_context_clear_exception(state_->context);
    throw std::runtime_error(what);
  }
  state_->checkStalled();
}

}  // namespace velumo

// The command line of an unattended export: `velumo-desktop export PROJECT --out FILE …`.
#include "export_command_line.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "output_rules.h"

namespace velumo {
namespace {

// Turns the program's arguments into one of four outcomes: a window run, a help request, a
// complete export request or an error message. A first argument "export" selects the strict
// parser, which stops at the first mistake; otherwise the arguments are scanned loosely for the
// window. The strict parser hands --data and --each values to helpers that split file from column,
// and both rely on the same test for data file names. Nothing here opens a file, so a request that
// comes back is well formed but its paths are untested.
constexpr const char* kSeeHelp = " (velumo-desktop --help muestra el uso)";

// Builds the parser's refusals, so that each ends with the pointer to --help.
ArgumentError refuse(const std::string& what) { return {what + kSeeHelp}; }

// The output formats joined by `between`, the last two by `beforeLast`.
std::string formatNames(const std::string& between, const std::string& beforeLast) {
  std::string names;
  const auto& formats = output::rules::kFormats;
  for (std::size_t i = 0; i < formats.size(); ++i) {
    // The separator goes before each name but the first. With ", " and " o ", three names a, b and
    // c read "a, b o c"; with two names only `beforeLast` is used.
    if (i > 0) names += i + 1 == formats.size() ? beforeLast : between;
    names += formats[i];
  }
  return names;
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A sheet number: whole, positive, in plain digits.
std::optional<long long> sheetNumber(const std::string& text) {
  // Nine digits are at most 999999999, so std::stoll below cannot overflow and throw. Leading
  // zeros count towards the nine.
  if (text.empty() || text.size() > 9) return std::nullopt;
  if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
    return std::nullopt;
  }
  const long long n = std::stoll(text);
  if (n < 1) return std::nullopt;
  return n;
}

// LABEL=FILE[:COLUMN]. The column is split off at the last ":" only when what stands before it
// names a data file, so that paths holding ":" still work.
std::variant<DataSource, ArgumentError> dataSource(const std::string& text) {
  // The first "=" ends the label, so a path may hold more of them but a label cannot: "A=b=c.csv"
  // gives the label "A" and the path "b=c.csv".
  const auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
    return refuse("--data espera ETIQUETA=ARCHIVO.csv|.xlsx[:COLUMNA], no '" + text + "'");
  }
  DataSource source;
  source.label = text.substr(0, equals);
  source.path = text.substr(equals + 1);
  const auto colon = source.path.rfind(':');
  // "/d/a:b.csv:2" splits into "/d/a:b.csv" and "2". In "/d/a:b.csv" the part before the colon is
  // "/d/a", no data file, so the whole text stays the path and the column stays empty.
  if (colon != std::string::npos && isDataFileName(source.path.substr(0, colon))) {
    // The column is copied out before the path is cut, because the cut discards it.
    source.column = source.path.substr(colon + 1);
    source.path.resize(colon);
    if (source.column.empty()) {
      return refuse("--data " + text + ": falta la columna después de ':'");
    }
  }
  return source;
}

// FILE[:COLUMN] of --each, split as --data splits its file.
std::variant<EachSource, ArgumentError> eachSource(const std::string& text) {
  // Starts as the whole text with no column, which is the result when no column is split off.
  EachSource source{text, {}};
  const auto colon = text.rfind(':');
  if (colon != std::string::npos && isDataFileName(text.substr(0, colon))) {
    source.path = text.substr(0, colon);
    source.column = text.substr(colon + 1);
    if (source.column.empty())
      return refuse("--each " + text + ": falta la columna después de ':'");
  }
  if (source.path.empty()) return refuse("--each espera ARCHIVO.csv|.xlsx[:COLUMNA]");
  return source;
}

// Expects args[0] to be "export" and starts after it. The project and the options may come in any
// order, so what is missing is only known after the loop.
std::variant<ExportRequest, HelpRequest, ArgumentError> exportRequest(
    const std::vector<std::string>& args) {
  ExportRequest request;
  bool haveProject = false;
  bool haveOut = false;
  bool optionsEnded = false;
  std::set<std::string> seen;

  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // An empty argument or a lone "-" is too short to be an option and counts as the project; the
    // empty one is refused below.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      if (haveProject) return refuse("Sobra el argumento '" + arg + "': se exporta un proyecto");
      if (arg.empty()) return refuse("El nombre del proyecto está vacío");
      request.project = arg;
      haveProject = true;
      continue;
    }
    // Only the first "--" gets here. After it every argument is a project name, so a project
    // called "--out" can be given.
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    // Help wins over anything still missing, but not over a mistake found earlier, and "--help"
    // standing as an option's value is taken as that value.
    if (arg == "--help" || arg == "-h") return HelpRequest{};

    std::string name = arg;
    std::optional<std::string> value;
    // Splits at the first "=", so "--data=A=b.csv" gives the value "A=b.csv". A single-dash word
    // is not split and ends as an unknown option.
    if (const auto equals = arg.find('='); arg.rfind("--", 0) == 0 && equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
    }
    static const std::set<std::string> withValue = {"--out", "--format", "--dpi", "--from",
                                                    "--to",  "--data",   "--each"};
    if (name == "--no-background") {
      if (value) return refuse("--no-background no lleva valor");
      request.includeBackground = false;
    } else if (withValue.count(name) == 0) {
      return refuse("Opción desconocida: " + name);
    } else {
      // "--out=" has a value that is empty, which is not the same as none. Only a missing value
      // takes the next argument, even one that starts with "-".
      if (!value) {
        if (i + 1 >= args.size()) return refuse("Falta el valor de " + name);
        value = args[++i];
      }
      // --data is left out of `seen` because each use adds a source; the other options with a
      // value hold just one.
      if (name != "--data" && !seen.insert(name).second) {
        return refuse("La opción " + name + " aparece más de una vez");
      }
      if (name == "--out") {
        if (value->empty()) return refuse("--out necesita el nombre del archivo a escribir");
        request.out = *value;
        haveOut = true;
      } else if (name == "--format") {
        const auto& formats = output::rules::kFormats;
        if (std::find(formats.begin(), formats.end(), *value) == formats.end()) {
          return refuse("Formato desconocido '" + *value + "': " + formatNames(", ", " o "));
        }
        request.format = *value;
      } else if (name == "--dpi") {
        // Compared as text, so "0300" is refused and std::stoi gets nothing it could fail on.
        if (*value != "300" && *value != "400" && *value != "600") {
          return refuse("Resolución no válida '" + *value + "': 300, 400 o 600");
        }
        request.dpi = std::stoi(*value);
      } else if (name == "--from" || name == "--to") {
        const auto n = sheetNumber(*value);
        if (!n) return refuse(name + " espera un número de hoja desde 1, no '" + *value + "'");
        (name == "--from" ? request.from : request.to) = n;
      } else if (name == "--each") {
        auto source = eachSource(*value);
        if (auto* error = std::get_if<ArgumentError>(&source)) return *error;
        request.each = std::get<EachSource>(std::move(source));
      } else {
        auto source = dataSource(*value);
        if (auto* error = std::get_if<ArgumentError>(&source)) return *error;
        request.data.push_back(std::get<DataSource>(std::move(source)));
      }
    }
  }
  // With both missing, the project is reported first.
  if (!haveProject) return refuse("Falta el proyecto a exportar (un archivo .vlmox)");
  if (!haveOut) return refuse("Falta --out con el archivo a escribir");
  return request;
}

}  // namespace

// Decides where --data and --each split off a column. Only the last path component counts:
// "datos.CSV" passes, while "datos.csv/lista" does not.
bool isDataFileName(const std::string& path) {
  // A backslash is part of a name here; a kind that holds one is no data file kind either.
  const std::string name = std::filesystem::path(path).filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string kind = lowerCase(name.substr(dot + 1));
  return kind == "csv" || kind == "xlsx" || kind == "xls";
}

CommandLine readCommandLine(const std::vector<std::string>& args) {
  if (!args.empty() && args[0] == "export") {
    auto request = exportRequest(args);
    if (auto* r = std::get_if<ExportRequest>(&request)) return std::move(*r);
    if (auto* e = std::get_if<ArgumentError>(&request)) return std::move(*e);
    // With the other two alternatives ruled out, only help remains.
    return HelpRequest{};
  }
  // The window takes no options but --automation; anything else is left alone, as it always was.
  WindowRun run;
  // "export" anywhere but first is ignored here like other unknown words, so "--automation export"
  // opens the window.
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") return HelpRequest{};
    if (arg == "--automation") run.automation = true;
  }
  return run;
}

// The format names come from the same list that --format is checked against. The resolutions are
// written out by hand and must change together with the check in exportRequest.
std::string usageText() {
  return R"(Uso:
  velumo-desktop                 abre el diseñador
  velumo-desktop export PROYECTO.vlmox --out ARCHIVO [opciones]
                                 exporta sin ventana (por SSH o desde una tarea programada)

Opciones de export:
  --out ARCHIVO                  el archivo a escribir; se escribe entero o no se escribe
                                 (con --each, la carpeta de los archivos)
  --format )" +
         formatNames("|", "|") +
         R"(
                                 vector-pdf (predeterminado): texto, barras y QR como vectores;
                                 pdf, png y jpg: hojas en imagen a la resolución elegida
                                 (png y jpg de varias hojas: un ZIP con una imagen por hoja)
  --dpi 300|400|600              resolución de pdf, png y jpg (predeterminada: 300)
  --from N                       primera hoja (predeterminada: 1)
  --to M                         última hoja (predeterminada: la del diálogo de exportación)
  --no-background                sin el fondo de página
  --data ETIQUETA=ARCHIVO.csv|.xlsx[:COLUMNA]
                                 llena una etiqueta (su nombre o su número) con una columna
                                 (su título o su número, desde 1; predeterminada: la primera),
                                 como "Cargar desde CSV / Excel"; se puede repetir
  --each ARCHIVO.csv|.xlsx[:COLUMNA]
                                 un archivo por fila de datos, en la carpeta --out, llamado
                                 como el valor de COLUMNA (predeterminada: la primera); en cada
                                 uno, las etiquetas llamadas como una columna toman el valor
                                 de esa fila

Estado de salida:
  0 listo · 1 falló la exportación · 2 argumentos no válidos · 3 no se pudo leer el proyecto ·
  4 proyecto no válido · 5 etiqueta desconocida en --data · 6 no se pudo leer un archivo de datos ·
  7 no se puede escribir la salida · 8 rango fuera de la serie · 101 no se pudo iniciar
)";
}

}  // namespace velumo

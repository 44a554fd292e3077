// Tests of the program's command line: the window's options, help, and the export command.
#include <gtest/gtest.h>

#include "export_command_line.h"

namespace velumo {
namespace {

// The arguments go in as a user types them after the program's name, so the first word is the
// subcommand or an option. Each literal is converted to its own std::string.
std::vector<std::string> words(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

TEST(CommandLine, TheWindowKeepsItsOnlyOptionAndIgnoresTheRest) {
  // std::get throws when the result holds another alternative, so reading WindowRun also proves
  // that an empty command line means the window and not an error.
  EXPECT_FALSE(std::get<WindowRun>(readCommandLine({})).automation);
  EXPECT_TRUE(std::get<WindowRun>(readCommandLine(words({"--automation"}))).automation);
  // WebDriver may pass arguments of its own; the window has always ignored them.
  EXPECT_TRUE(std::get<WindowRun>(readCommandLine(words({"--x", "--automation"}))).automation);
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(readCommandLine(words({"--help"}))));
  // Help wins even when it comes last, after an export request that is already complete.
  EXPECT_TRUE(std::holds_alternative<HelpRequest>(
      readCommandLine(words({"export", "p.vlmox", "--out", "o.pdf", "-h"}))));
}

// The valued options mix "--name=value" with "--name value", so a change to either branch of the
// parser shows up here. --data may be repeated; its entries keep the order in which they were
// given.
TEST(CommandLine, ExportTakesEveryOptionInEitherSpelling) {
  const auto line = readCommandLine(
      words({"export", "rifa.vlmox", "--out=out/rifa.zip", "--format", "png", "--dpi=600", "--from",
             "3", "--to=40", "--no-background", "--data", "Nombres=datos.csv",
             "--data=7=C:/hoja.XLSX:Código", "--data", "QR=a:b.csv"}));
  const auto& request = std::get<ExportRequest>(line);
  EXPECT_EQ(request.project, "rifa.vlmox");
  EXPECT_EQ(request.out, "out/rifa.zip");
  EXPECT_EQ(request.format, "png");
  EXPECT_EQ(request.dpi, 600);
  EXPECT_EQ(request.from, 3);
  EXPECT_EQ(request.to, 40);
  EXPECT_FALSE(request.includeBackground);
  ASSERT_EQ(request.data.size(), 3u);
  EXPECT_EQ(request.data[0].label, "Nombres");
  EXPECT_EQ(request.data[0].path, "datos.csv");
  EXPECT_EQ(request.data[0].column, "");
  // The column is split off at the last ":" only after a data file's name.
  EXPECT_EQ(request.data[1].label, "7");
  // In "--data=7=C:/hoja.XLSX:Código" the first "=" ends the option and the second ends the label
  // "7". What stands before the last ":" is "C:/hoja.XLSX", a data file's name in upper case, so
  // "Código" is the column and the drive's colon stays in the path.
  EXPECT_EQ(request.data[1].path, "C:/hoja.XLSX");
  EXPECT_EQ(request.data[1].column, "Código");
  // Before the last ":" of "a:b.csv" there is only "a", which is not a data file's name, so the
  // whole text is the path and the column stays empty.
  EXPECT_EQ(request.data[2].path, "a:b.csv");
  EXPECT_EQ(request.data[2].column, "");
}

TEST(CommandLine, ExportDefaultsAreTheDialogs) {
  const auto line = readCommandLine(words({"export", "p.vlmox", "--out", "o.pdf"}));
  const auto& request = std::get<ExportRequest>(line);
  EXPECT_EQ(request.format, "vector-pdf");
  EXPECT_EQ(request.dpi, 300);
  // An absent limit stays unset instead of taking a number, so the caller can tell "not given"
  // from a sheet the user chose.
  EXPECT_FALSE(request.from.has_value());
  EXPECT_FALSE(request.to.has_value());
  EXPECT_TRUE(request.includeBackground);
  EXPECT_TRUE(request.data.empty());
}

TEST(CommandLine, RefusesWhatItCannotRunWithOneLine) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each refusal ends with this hint. It is added once in the loop below, so the table holds just
  // the part that differs.
  const std::string help = " (velumo-desktop --help muestra el uso)";
  // Each row breaks one rule and is otherwise complete, so the message can come from that rule
  // alone. In the last row the doubled colon is right: the first belongs to the argument
  // "A=d.csv:", the second to the message.
  const std::vector<Case> cases = {
      {words({"export", "--out", "o.pdf"}), "Falta el proyecto a exportar (un archivo .vlmox)"},
      {words({"export", "p.vlmox"}), "Falta --out con el archivo a escribir"},
      {words({"export", "p.vlmox", "--out"}), "Falta el valor de --out"},
      {words({"export", "p.vlmox", "q.vlmox", "--out", "o"}),
       "Sobra el argumento 'q.vlmox': se exporta un proyecto"},
      {words({"export", "p.vlmox", "--out", "o", "--color"}), "Opción desconocida: --color"},
      {words({"export", "p.vlmox", "--out", "o", "--format", "svg"}),
       "Formato desconocido 'svg': vector-pdf, pdf, png o jpg"},
      {words({"export", "p.vlmox", "--out", "o", "--dpi", "72"}),
       "Resolución no válida '72': 300, 400 o 600"},
      {words({"export", "p.vlmox", "--out", "o", "--from", "0"}),
       "--from espera un número de hoja desde 1, no '0'"},
      {words({"export", "p.vlmox", "--out", "o", "--to", "2x"}),
       "--to espera un número de hoja desde 1, no '2x'"},
      {words({"export", "p.vlmox", "--out", "o", "--out", "p"}),
       "La opción --out aparece más de una vez"},
      {words({"export", "p.vlmox", "--out", "o", "--no-background=no"}),
       "--no-background no lleva valor"},
      {words({"export", "p.vlmox", "--out", "o", "--data", "datos.csv"}),
       "--data espera ETIQUETA=ARCHIVO.csv|.xlsx[:COLUMNA], no 'datos.csv'"},
      {words({"export", "p.vlmox", "--out", "o", "--data", "A=d.csv:"}),
       "--data A=d.csv:: falta la columna después de ':'"},
  };
  for (const auto& c : cases) {
    const auto line = readCommandLine(c.args);
    // This must be an ASSERT: with another alternative in the variant, std::get on the next line
    // would throw instead of naming the failing case.
    ASSERT_TRUE(std::holds_alternative<ArgumentError>(line)) << c.message;
    EXPECT_EQ(std::get<ArgumentError>(line).message, c.message + help);
  }
}

TEST(CommandLine, DataFilesAreKnownByTheImportsKinds) {
  EXPECT_TRUE(isDataFileName("a.csv"));
  EXPECT_TRUE(isDataFileName("dir.x/A.XLS"));
  EXPECT_TRUE(isDataFileName("b.xlsx"));
  EXPECT_FALSE(isDataFileName("datos.txt"));
  // The extension counts only in the last part of the path; here ".csv" belongs to the folder and
  // "datos" has none.
  EXPECT_FALSE(isDataFileName("dir.csv/datos"));
}

}  // namespace
}  // namespace velumo

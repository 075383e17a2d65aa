// One program call in plain words: a table of the common command-line
// programs, then scripts, interpreters and any other program.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "explain_rules/internal/steps.h"
#include "risk/rules/place.h"

namespace explain::rules {
namespace {

using risk::rules::one_of;
using Operands = std::vector<std::string_view>;

// These yield no step, so a command line is told by its other programs: `cd app && ls` is
// explained as listing files alone.
constexpr std::array kSilent = {".",     ":",    "cd",    "set",   "popd",  "pushd",  "true",
                                "false", "wait", "sleep", "unset", "clear", "export", "source"};
constexpr std::array kReaders = {"bat", "less", "more", "head", "tail", "nl"};
constexpr std::array kSearchers = {"grep", "rg", "ag", "ack"};
// sed is also an editor when it has `-i`; `program_step` tests for that before it looks here.
constexpr std::array kPickers = {"sed", "awk", "cut", "sort", "uniq", "jq"};
constexpr std::array kLookUps = {"ps",   "df",   "du",    "id",    "pwd",    "top",     "date",     "stat",
                                 "file", "lsof", "uname", "which", "whoami", "sw_vers", "printenv", "hostname"};
constexpr std::array kTesters = {"jest", "tox", "rspec", "mocha", "pytest", "vitest", "phpunit"};
constexpr std::array kLinters = {"ruff", "mypy", "eslint", "flake8", "clippy", "swiftlint"};
constexpr std::array kTidiers = {"black", "gofmt", "rustfmt", "prettier", "swiftformat"};
constexpr std::array kRecipes = {"make", "just", "rake", "task"};
constexpr std::array kBuilders = {"go", "mvn", "swift", "dotnet", "gradle", "gradlew"};
constexpr std::array kRunners = {"npx", "bunx", "pnpx"};
constexpr std::array kInstallers = {"pip", "pip3", "pipx", "uv", "gem", "poetry"};
constexpr std::array kPackagers = {"npm", "bun", "pnpm", "yarn"};
// Narrower than `is_shell`: for these names the text after an inline flag is read as a command
// line again. Other names that `is_shell` accepts are told as a short program, since their code
// isn't shell.
constexpr std::array kShells = {"sh", "zsh", "ksh", "bash", "fish", "dash"};

std::optional<std::string_view> first(const Operands& operands) {
  if (operands.empty()) return std::nullopt;
  return operands.front();
}

// For chmod and chown, whose first operand is the mode or the owner: `chmod 755 run.sh` must name
// run.sh, not 755. The empty case is handled apart because `begin() + 1` would be invalid there.
Operands after_first(const Operands& operands) {
  return operands.empty() ? Operands{} : Operands(operands.begin() + 1, operands.end());
}

// Names the first file alone, so `cat a b` mentions just a. Without an operand, as in the middle
// of a pipeline, the sentence names no file.
Step reading(const Operands& operands) {
  if (auto file = first(operands)) {
    std::string shown = risk::rules::short_path(*file);
    return {{fmt::format("Reads the file {}", shown), fmt::format("Lit le fichier {}", shown)}, kLooks};
  }
  return {say("Reads some text", "Lit du texte"), kLooks};
}

// The first operand is taken as the pattern, not as a file: `grep foo src` is told as a search for
// “foo”, and src isn't mentioned.
Step searching(const Operands& operands) {
  if (auto pattern = first(operands)) {
    std::string shown = risk::rules::short_path(*pattern);
    return {{fmt::format("Searches the files for “{}”", shown),
             fmt::format("Cherche «\u00a0{}\u00a0» dans les fichiers", shown)},
            kLooks};
  }
  return {say("Searches the files", "Cherche dans les fichiers"), kLooks};
}

// Takes the raw arguments because sed's script is an operand too and would be mistaken for a file;
// `edited_files` picks out the files. Just the first of them is named.
Step editing(Args args) {
  std::vector<std::string_view> files = risk::rules::edited_files(args);
  if (files.empty()) return {say("Edits some files", "Modifie des fichiers"), kEdits};
  std::string shown = risk::rules::short_path(files.front());
  return {{fmt::format("Edits the file {}", shown), fmt::format("Modifie le fichier {}", shown)}, kEdits};
}

Step deleting(Args args, const Operands& operands) {
  Pair named = items(operands);
  // `short_flag` looks inside runs of letters, so `-rf` and `-fr` both count as recursive. The
  // long spelling needs its own test.
  if (short_flag(args, 'r') || short_flag(args, 'R') || flag(args, "--recursive")) {
    return {{fmt::format("Deletes {} and everything inside", named.en),
             fmt::format("Supprime {} et tout ce qu’il contient", named.fr)},
            kDeletes};
  }
  return {{fmt::format("Deletes {}", named.en), fmt::format("Supprime {}", named.fr)}, kDeletes};
}

// The sentences are parameters, so fmt can't check them while compiling, and a malformed one
// throws when the step is built. Each must hold a single {}, which takes the operands' names in
// its own language.
Step naming(const Operands& operands, std::string_view en, std::string_view fr, std::optional<Pair> why = {}) {
  Pair named = items(operands);
  return {{fmt::format(fmt::runtime(en), named.en), fmt::format(fmt::runtime(fr), named.fr)}, std::move(why)};
}

Step connecting(const Operands& operands) {
  if (auto to = first(operands)) {
    std::string_view host = risk::rules::host_of(*to);
    return {{fmt::format("Connects to the computer {}", host), fmt::format("Se connecte à l’ordinateur {}", host)},
            kRemote};
  }
  return {say("Connects to another computer", "Se connecte à un autre ordinateur"), kRemote};
}

// Without a target it is told as a build. "test" and "check" share the tests sentence with the
// test programs, and any other target is quoted: `make docs` gives “docs”.
Step recipe(const Operands& operands) {
  auto target = first(operands);
  if (!target) return build_step();
  if (*target == "test" || *target == "check") return run_tests_step();
  return {{fmt::format("Runs the project’s “{}” recipe", *target),
           fmt::format("Lance la recette «\u00a0{}\u00a0» du projet", *target)},
          std::nullopt};
}

// The first operand is the verb. `go build` and a bare `gradle` are builds, `go run` is a start,
// and a verb with no sentence of its own is quoted: `go vet` gives the “vet” step.
Step build_tool(const Operands& operands) {
  auto verb = first(operands);
  if (!verb || one_of(*verb, std::array{"build", "package", "compile", "assemble"})) return build_step();
  if (*verb == "run") return start_step();
  if (*verb == "test") return run_tests_step();
  return {{fmt::format("Runs the project’s “{}” step", *verb),
           fmt::format("Lance l’étape «\u00a0{}\u00a0» du projet", *verb)},
          std::nullopt};
}

Step xcodebuild(const Operands& operands) {
  // Searches all operands rather than just the first, because an option's value may come before
  // the action, as in `xcodebuild -scheme App test`.
  if (std::find(operands.begin(), operands.end(), "test") != operands.end()) {
    return {say("Runs the app’s tests", "Lance les tests de l’app"), kTests};
  }
  return {say("Builds the app", "Compile l’app"), kBuilds};
}

Step fetching_runner(const Operands& operands) {
  // The name is the same in both languages; two strings are needed for the fallback, which is
  // translated.
  auto tool = first(operands);
  std::string en = tool ? std::string(*tool) : "a tool";
  std::string fr = tool ? std::string(*tool) : "un outil";
  return {{fmt::format("Runs {}, downloading it first if needed", en),
           fmt::format("Lance {}, en le téléchargeant d’abord si besoin", fr)},
          std::nullopt};
}

// Interpreters, scripts and every program the table doesn't know.
Step program_rule(std::string_view name, std::string_view program, Args args, const Operands& operands) {
  // Shows the program as it was written, shortened, rather than its bare name, so a program called
  // by its path can still be told apart.
  if (!risk::rules::is_shell(name)) {
    std::string shown = risk::rules::short_path(program);
    return {{fmt::format("Runs the program {}", shown), fmt::format("Lance le programme {}", shown)}, std::nullopt};
  }
  auto inline_flag =
      std::find_if(args.begin(), args.end(), [](std::string_view w) { return w == "-c" || w == "-lc" || w == "-e"; });
  if (inline_flag != args.end()) {
    // Goes back through the whole command line explainer, so `bash -c "ls"` gets the same
    // explanation as `ls`. The test for a following word must come before it is read: a `-c` at
    // the end has none and gets the sentence below.
    if (one_of(name, kShells) && inline_flag + 1 != args.end()) return command_step(*(inline_flag + 1));
    return {{fmt::format("Runs a short {} program", name), fmt::format("Lance un petit programme {}", name)},
            std::nullopt};
  }
  // Reached when no inline flag was found, so the first operand is the script: `bash setup.sh`
  // names setup.sh. With no operand either, just the interpreter is named.
  if (auto script = first(operands)) {
    std::string shown = risk::rules::short_path(*script);
    return {{fmt::format("Runs the script {}", shown), fmt::format("Lance le script {}", shown)}, std::nullopt};
  }
  return {{fmt::format("Runs {}", name), fmt::format("Lance {}", name)}, std::nullopt};
}

}  // namespace

// The first match wins, so the order of the tests matters wherever a name or a flag fits two of
// them. No step tells the caller to try the next stage of the pipeline, or to leave the piece out;
// a name that no test knows still gets a step from `program_rule` at the end.
std::optional<Step> program_step(std::string_view name, std::string_view program, Args args, Args written) {
  const Operands operands = risk::rules::operands(args);
  if (one_of(name, kSilent)) return std::nullopt;
  if (name == "echo" || name == "printf") {
    // Printing text is worth telling when it lands in a file: `echo hi > a.txt` is told as writing
    // a.txt, while a plain `echo hi` gives nothing.
    if (written.empty()) return std::nullopt;
    return writing(written.front());
  }
  // A redirection outranks the operands, so `cat a > b` is told as writing b, not as reading a.
  if (name == "cat") return written.empty() ? reading(operands) : writing(written.front());
  if (name == "tee") {
    // tee names its file as an operand, not through a redirection, so `written` isn't looked at.
    if (auto file = first(operands)) return writing(*file);
    return std::nullopt;
  }
  if (one_of(name, kReaders)) return reading(operands);
  if (name == "ls" || name == "tree") {
    return Step{say("Lists the files in a folder", "Affiche les fichiers d’un dossier"), kLooks};
  }
  if (name == "wc")
    return Step{say("Counts the lines in some files", "Compte les lignes de certains fichiers"), kLooks};
  if (one_of(name, kSearchers)) return searching(operands);
  if (name == "find" || name == "fd") {
    return Step{say("Looks for files by name", "Cherche des fichiers par leur nom"), kLooks};
  }
  // Must stay above the pickers, which hold sed too, or an edit in place would be told as mere
  // reading. perl without `-i` matches nothing further down and ends in `program_rule`.
  if ((name == "sed" || name == "perl") && short_flag(args, 'i')) return editing(args);
  if (one_of(name, kPickers)) {
    return Step{say("Reads and picks out part of some text", "Lit un texte et en extrait une partie"), kLooks};
  }
  if (name == "diff" || name == "cmp") return Step{say("Compares two files", "Compare deux fichiers"), kLooks};
  if (one_of(name, kLookUps)) return look_up_step();
  if (name == "rm") return deleting(args, operands);
  if (name == "rmdir") return naming(operands, "Deletes the empty folder {}", "Supprime le dossier vide {}");
  if (name == "trash") return naming(operands, "Moves {} to the Trash", "Met {} à la Corbeille");
  if (name == "mkdir") {
    return naming(operands, "Creates the folder {}", "Crée le dossier {}",
                  say("The next steps need somewhere to put their files",
                      "Les étapes suivantes ont besoin d’un endroit où ranger leurs fichiers"));
  }
  if (name == "touch") return naming(operands, "Creates the empty file {}", "Crée le fichier vide {}");
  if (name == "chmod") {
    return naming(after_first(operands), "Changes who can read, change or run {}",
                  "Change qui peut lire, modifier ou lancer {}");
  }
  if (name == "chown") return naming(after_first(operands), "Changes who owns {}", "Change le propriétaire de {}");
  if (name == "mv") return from_to(operands, "Moves or renames", "Déplace ou renomme");
  if (name == "cp") return from_to(operands, "Copies", "Copie");
  if (name == "ln") return Step{say("Creates a shortcut to a file", "Crée un raccourci vers un fichier"), std::nullopt};
  if (name == "kill" || name == "pkill" || name == "killall") {
    return Step{say("Stops a running program", "Arrête un programme en cours"), std::nullopt};
  }
  if (name == "open") {
    if (auto what = first(operands)) {
      std::string shown = risk::rules::short_path(*what);
      return Step{{fmt::format("Opens {}", shown), fmt::format("Ouvre {}", shown)}, std::nullopt};
    }
    return Step{say("Opens something on this Mac", "Ouvre quelque chose sur ce Mac"), std::nullopt};
  }
  if (name == "docker" || name == "podman") {
    return Step{say("Runs something in a container", "Lance quelque chose dans un conteneur"), std::nullopt};
  }
  if (name == "ssh") return connecting(operands);
  if (name == "scp" || name == "rsync") {
    return Step{
        say("Copies files to or from another computer", "Copie des fichiers vers ou depuis un autre ordinateur"),
        kRemote};
  }
  // A download piped into a shell doesn't get this far, as `download_and_run` has already answered
  // for the whole pipeline.
  if (name == "curl" || name == "wget") return network_step(args, operands);
  if (one_of(name, kTesters)) return run_tests_step();
  if (one_of(name, kLinters)) return lint_step();
  if (name == "tsc") {
    return Step{say("Checks the code for mistakes in its types", "Vérifie les erreurs de types dans le code"), kFinds};
  }
  if (one_of(name, kTidiers)) return tidy_step();
  if (one_of(name, kRecipes)) return recipe(operands);
  if (one_of(name, kBuilders)) return build_tool(operands);
  if (name == "xcodebuild") return xcodebuild(operands);
  if (one_of(name, kRunners)) return fetching_runner(operands);
  // Unlike its neighbours this can return nothing, and the call then adds no step to the
  // explanation.
  if (one_of(name, kInstallers)) return install_only(args);
  if (one_of(name, kPackagers)) return package_step(name, args);
  if (name == "git") return git_step(args);
  if (name == "brew") return brew_step(args);
  if (name == "cargo") return cargo_step(args);
  return program_rule(name, program, args, operands);
}

}  // namespace explain::rules

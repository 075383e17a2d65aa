// The steps and routines the program explainers share.
#include <fmt/format.h>

#include <algorithm>

#include "explain_rules/internal/steps.h"
#include "risk/rules/place.h"

namespace explain::rules {

Step run_tests_step() { return {say("Runs the project’s tests", "Lance les tests du projet"), kTests}; }
Step build_step() { return {say("Builds the project", "Compile le projet"), kBuilds}; }
Step lint_step() {
  return {say("Checks the code for common mistakes", "Cherche les erreurs courantes dans le code"), kFinds};
}
Step tidy_step() { return {say("Tidies how the code is laid out", "Remet en forme le code"), std::nullopt}; }
Step look_up_step() {
  return {say("Looks up information about this Mac", "Consulte des informations sur ce Mac"), kLooks};
}
Step start_step() {
  return {say("Starts the app to try it", "Démarre l’app pour l’essayer"),
          say("Seeing it run shows whether the change works", "La voir tourner montre si la modification fonctionne")};
}

// Names one or two operands and only counts longer lists: a and b give "a and b", three give "3
// files or folders". The names are the same in both languages, so only the joining word differs.
Pair items(const std::vector<std::string_view>& operands) {
  if (operands.size() == 1) {
    std::string name = risk::rules::short_path(operands[0]);
    return {name, name};
  }
  if (operands.size() == 2) {
    std::string a = risk::rules::short_path(operands[0]);
    std::string b = risk::rules::short_path(operands[1]);
    return {fmt::format("{} and {}", a, b), fmt::format("{} et {}", a, b)};
  }
  return {fmt::format("{} files or folders", operands.size()), fmt::format("{} fichiers ou dossiers", operands.size())};
}

// The verbs come from the caller, already conjugated, in each language. The why is left empty
// because the operands alone don't tell it.
Step from_to(const std::vector<std::string_view>& operands, std::string_view verb_en, std::string_view verb_fr) {
  if (operands.size() == 2) {
    std::string from = risk::rules::short_path(operands[0]);
    std::string to = risk::rules::short_path(operands[1]);
    return {{fmt::format("{} {} to {}", verb_en, from, to), fmt::format("{} {} vers {}", verb_fr, from, to)},
            std::nullopt};
  }
  // With three or more operands the last is the destination and isn't counted: a, b, c and dir
  // give 3. The test on size also keeps size() - 1 from wrapping round to a huge number when there
  // are no operands.
  const std::size_t count = operands.size() >= 3 ? operands.size() - 1 : 1;
  return {{fmt::format("{} {} files", verb_en, count), fmt::format("{} {} fichiers", verb_fr, count)}, std::nullopt};
}

Step writing(std::string_view path) {
  std::string shown = risk::rules::short_path(path);
  return {{fmt::format("Writes to the file {}", shown), fmt::format("Écrit dans le fichier {}", shown)},
          say("The agent saves its work in files", "L’agent enregistre son travail dans des fichiers")};
}

// Matches the option alone or with an attached value: "--data" and "--data=x" both match,
// "--data-raw" doesn't. The size test comes before the index, so w[option.size()] is never read
// past the end. Longer spellings need a call of their own.
bool flag(Args args, std::string_view option) {
  return std::any_of(args.begin(), args.end(), [option](std::string_view w) {
    return w == option || (w.starts_with(option) && w.size() > option.size() && w[option.size()] == '=');
  });
}

// Finds the letter anywhere in a single-dash word, so 'f' is seen in "-f" and in "-rf". Words with
// two dashes are left out, or "--force" would match 'f', 'o', 'r' and more.
bool short_flag(Args args, char letter) {
  return std::any_of(args.begin(), args.end(), [letter](std::string_view w) {
    return w.starts_with('-') && !w.starts_with("--") && w.find(letter) != std::string_view::npos;
  });
}

// The whole_mac flag picks both the wording and the why. For a project, an empty list is a normal
// case: a bare install command fetches what the project already declares, so it gets a sentence
// with no names.
Step install_step(const std::vector<std::string_view>& packages, bool whole_mac) {
  if (whole_mac) {
    Pair named = items(packages);
    return {
        {fmt::format("Installs {} for the whole Mac", named.en), fmt::format("Installe {} pour tout le Mac", named.fr)},
        say("The agent wants this tool available everywhere", "L’agent veut que cet outil soit disponible partout")};
  }
  Pair why = say("The project needs these packages to run", "Le projet a besoin de ces paquets pour fonctionner");
  if (packages.empty()) {
    return {say("Installs the packages the project needs", "Installe les paquets dont le projet a besoin"), why};
  }
  Pair named = items(packages);
  return {{fmt::format("Installs {} for this project", named.en), fmt::format("Installe {} pour ce projet", named.fr)},
          why};
}

// Looks for the first "add" or "install" among the operands, wherever it stands, and takes all
// that follows as package names. Nullopt means neither word is there, and the caller has to
// explain the command some other way.
std::optional<Step> install_only(Args args) {
  std::vector<std::string_view> operands = risk::rules::operands(args);
  auto verb =
      std::find_if(operands.begin(), operands.end(), [](std::string_view w) { return w == "add" || w == "install"; });
  if (verb == operands.end()) return std::nullopt;
  // When the verb is the last operand, verb + 1 equals end() and the list is empty, which
  // install_step words as installing what the project needs.
  return install_step({verb + 1, operands.end()}, false);
}

// Works in two passes, so a word with "://" wins even when a dotted word such as "out.json" comes
// before it.
std::optional<std::string_view> host_in(Args words) {
  auto address = std::find_if(words.begin(), words.end(),
                              [](std::string_view w) { return w.find("://") != std::string_view::npos; });
  if (address == words.end()) {
    // The fallback accepts a bare host written without a scheme, recognised only by its dot.
    // Options are skipped, and so are words starting with "@", the way curl names a file to read
    // data from, as in "@body.json".
    address = std::find_if(words.begin(), words.end(), [](std::string_view w) {
      return !w.empty() && !w.starts_with('-') && !w.starts_with('@') && w.find('.') != std::string_view::npos;
    });
  }
  if (address == words.end()) return std::nullopt;
  return risk::rules::host_of(*address);
}

Step network_step(Args args, const std::vector<std::string_view>& operands) {
  // The host is sought among the operands, while the signs of sending are sought in the full args,
  // since options are among them.
  const std::optional<std::string_view> host = host_in(operands);
  // Long options go through flag, so "--data=x" counts as well. The short ones and the methods
  // have to be whole words: "-X POST" counts because POST stands alone.
  const bool sends = flag(args, "--data") || flag(args, "--upload-file") || flag(args, "--form") ||
                     std::any_of(args.begin(), args.end(), [](std::string_view w) {
                       return w == "-d" || w == "-T" || w == "-F" || w == "PUT" || w == "POST";
                     });
  if (sends) {
    // A step that sends carries no why, whether or not the host is known. The general why about
    // needing something from the internet is kept for downloads.
    if (host)
      return {{fmt::format("Sends data to {}", *host), fmt::format("Envoie des données à {}", *host)}, std::nullopt};
    return {say("Sends data over the internet", "Envoie des données sur internet"), std::nullopt};
  }
  Pair why = say("The task needs something from the internet", "La tâche a besoin de quelque chose sur internet");
  if (host) {
    return {
        {fmt::format("Downloads something from {}", *host), fmt::format("Télécharge quelque chose depuis {}", *host)},
        why};
  }
  return {say("Downloads something from the internet", "Télécharge quelque chose sur internet"), why};
}

}  // namespace explain::rules

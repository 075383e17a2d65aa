// Programs whose first operand, a subcommand, decides what they do: Git,
// the JavaScript package managers, Homebrew and cargo.
#include <fmt/format.h>

#include <array>

#include "explain_rules/internal/steps.h"

namespace explain::rules {
namespace {

using risk::rules::one_of;
using Operands = std::vector<std::string_view>;

// The operand after the subcommand.
std::optional<std::string_view> second(const Operands& operands) {
  // Nullopt leaves the fallback to each caller: "origin" for a push or pull, "?" for a new branch,
  // and a listing for branches and scripts.
  if (operands.size() < 2) return std::nullopt;
  return operands[1];
}

// Drops the subcommand and keeps the rest. The list must not be empty, since begin() + 1 would
// then pass the end; callers match a subcommand first, which proves there is one. With the
// subcommand alone the result is an empty list.
Operands packages(const Operands& operands) { return {operands.begin() + 1, operands.end()}; }

// For steps where the sentence says enough: the why stays empty.
Step plain(std::string_view en, std::string_view fr) { return {say(en, fr), std::nullopt}; }

// The first operand is "push" itself, so the second is the remote: "push upstream main" names
// upstream, and a bare "push" is worded as going to origin.
Step pushing(Args args, const Operands& operands) {
  std::string_view to = second(operands).value_or("origin");
  // The lease form needs its own test because flag accepts only the exact option or one followed
  // by "=", so "--force" doesn't cover "--force-with-lease". A forced push must be told apart
  // here, as its why is the one that warns of lost work.
  if (short_flag(args, 'f') || flag(args, "--force") || flag(args, "--force-with-lease")) {
    return {{fmt::format("Sends your commits to {}, replacing what is there", to),
             fmt::format("Envoie vos commits sur {} en remplaçant ce qui s’y trouve", to)},
            say("A force-push rewrites the shared history. Work others put there can be lost",
                "Un push forcé réécrit l’historique partagé. Le travail déposé par d’autres peut être perdu")};
  }
  return {{fmt::format("Sends your commits to {}", to), fmt::format("Envoie vos commits sur {}", to)},
          say("So the work is on the shared copy of the project",
              "Pour que le travail soit sur la copie partagée du projet")};
}

Step branching(Args args, const Operands& operands) {
  // Deletion has to be tested before the name. "branch -d old" also has a second operand and would
  // otherwise be explained as creating the branch old. Letters are matched by case, hence the two
  // tests.
  if (short_flag(args, 'd') || short_flag(args, 'D')) return plain("Deletes a branch", "Supprime une branche");
  auto name = second(operands);
  // No name means nothing is created, so "git branch" alone is explained as a listing.
  if (!name) return {say("Lists the branches", "Affiche les branches"), kLooks};
  return {{fmt::format("Creates the branch {}", *name), fmt::format("Crée la branche {}", *name)}, std::nullopt};
}

Step switching(Args args, const Operands& operands) {
  // Serves both checkout, which creates with -b, and switch, which creates with -c. Either letter
  // is accepted for either subcommand.
  if (short_flag(args, 'b') || short_flag(args, 'c')) {
    // The "?" keeps the sentence whole when no name can be read from the operands.
    std::string_view name = second(operands).value_or("?");
    return {{fmt::format("Creates the branch {} and moves to it", name),
             fmt::format("Crée la branche {} et s’y place", name)},
            std::nullopt};
  }
  return plain("Moves to another branch or version", "Passe sur une autre branche ou version");
}

// Expects the full operands with "run" still in front, so the script's name is the second one.
// Names that fit a known kind share the step of the direct command: "run test" and "test" are
// explained alike.
Step script(const Operands& operands) {
  auto name = second(operands);
  if (!name) return plain("Lists the project’s scripts", "Affiche les scripts du projet");
  std::string_view s = *name;
  // Prefixes are enough here, so "test:unit" and "build:prod" are recognised as well.
  if (s.size() >= 4 && s.starts_with("test")) return run_tests_step();
  if (s.size() >= 5 && s.starts_with("build")) return build_step();
  if (s == "lint" || (s.size() > 4 && s.starts_with("lint")) || (s.size() >= 9 && s.starts_with("typecheck"))) {
    return lint_step();
  }
  // These three have to match exactly. "dev:docs" isn't taken for starting the app and falls
  // through to the sentence that quotes the script's name.
  if (s == "dev" || s == "start" || s == "serve") return start_step();
  return {
      {fmt::format("Runs the project’s “{}” script", s), fmt::format("Lance le script «\u00a0{}\u00a0» du projet", s)},
      std::nullopt};
}

}  // namespace

// The first operand picks the sentence, and args is kept for the options that change its meaning,
// such as --hard on reset or a force on push. A new subcommand needs its branch above the last
// return, which quotes whatever wasn't recognised.
Step git_step(Args args) {
  const Operands operands = risk::rules::operands(args);
  if (operands.empty()) return plain("Runs a Git command", "Lance une commande Git");
  std::string_view sub = operands.front();
  if (one_of(sub, std::array{"log", "blame", "reflog", "shortlog"})) {
    return {say("Reads the project’s history", "Lit l’historique du projet"), kLooks};
  }
  if (sub == "status") return {say("Checks which files have changed", "Vérifie quels fichiers ont changé"), kLooks};
  if (sub == "diff") return {say("Shows what has changed in the code", "Montre ce qui a changé dans le code"), kLooks};
  if (sub == "show") return {say("Looks at one saved change", "Regarde une modification enregistrée"), kLooks};
  if (sub == "fetch") {
    return {say("Checks for new changes, without applying them", "Regarde s’il y a du nouveau, sans rien appliquer"),
            kLooks};
  }
  if (sub == "add") {
    return {say("Marks changes to be saved in Git", "Prépare des modifications pour les enregistrer dans Git"),
            say("Git only saves what has been marked", "Git n’enregistre que ce qui a été préparé")};
  }
  if (sub == "commit") {
    return {say("Saves the changes in the project’s Git history",
                "Enregistre les modifications dans l’historique Git du projet"),
            kKeeps};
  }
  if (sub == "restore") {
    return {say("Puts files back as Git last saved them, discarding changes",
                "Remet des fichiers comme Git les a enregistrés, en abandonnant les modifications"),
            kKeeps};
  }
  if (sub == "reset") {
    // In Git, --hard also overwrites the files in the working folder, so it gets a wording of its
    // own about losing changes. Without it the sentence covers both unstaging and moving back.
    if (flag(args, "--hard")) {
      return {say("Throws away recent changes and goes back to an earlier version",
                  "Abandonne les modifications récentes et revient à une version antérieure"),
              kKeeps};
    }
    return plain("Unmarks changes, or goes back to an earlier version",
                 "Retire des modifications préparées, ou revient à une version antérieure");
  }
  if (sub == "clean")
    return {say("Deletes files Git isn’t tracking", "Supprime les fichiers que Git ne suit pas"), kDeletes};
  if (sub == "stash") return plain("Puts the changes aside for later", "Met les modifications de côté pour plus tard");
  if (sub == "tag") return plain("Puts a name on this version", "Donne un nom à cette version");
  if (sub == "clone") return plain("Downloads a copy of a project", "Télécharge une copie d’un projet");
  if (sub == "merge") return plain("Combines another branch into this one", "Fusionne une autre branche dans celle-ci");
  if (sub == "rebase") {
    return plain("Moves this branch’s changes on top of another",
                 "Replace les modifications de cette branche sur une autre");
  }
  if (sub == "pull") {
    // Same reading as for a push: "pull upstream main" names upstream, and a bare "pull" names
    // origin.
    std::string_view from = second(operands).value_or("origin");
    return {{fmt::format("Brings in the latest changes from {}", from),
             fmt::format("Récupère les dernières modifications depuis {}", from)},
            std::nullopt};
  }
  if (sub == "push") return pushing(args, operands);
  if (sub == "branch") return branching(args, operands);
  if (sub == "switch" || sub == "checkout") return switching(args, operands);
  return {{fmt::format("Runs the Git command “{}”", sub), fmt::format("Lance la commande Git «\u00a0{}\u00a0»", sub)},
          std::nullopt};
}

// One set of rules for several package managers. The program's name matters in two places only:
// when there are no operands, and when the subcommand is unknown and has to be quoted with it.
Step package_step(std::string_view name, Args args) {
  const Operands operands = risk::rules::operands(args);
  const bool whole_mac = flag(args, "--global") || short_flag(args, 'g');
  // Has to come before operands.front(), which needs at least one element. Here bun and yarn on
  // their own are taken as installing, and other names get a plain "Runs npm".
  if (operands.empty()) {
    if (name == "bun" || name == "yarn") return install_step({}, whole_mac);
    return {{fmt::format("Runs {}", name), fmt::format("Lance {}", name)}, std::nullopt};
  }
  std::string_view sub = operands.front();
  // An install with no names passes an empty list on, so "npm ci" becomes "Installs the packages
  // the project needs", while "npm i left right" names both packages.
  if (one_of(sub, std::array{"i", "ci", "add", "install"})) return install_step(packages(operands), whole_mac);
  if (sub == "t" || sub == "test") return run_tests_step();
  if (one_of(sub, std::array{"rm", "remove", "uninstall"})) {
    Pair named = items(packages(operands));
    return {{fmt::format("Removes the package {}", named.en), fmt::format("Retire le paquet {}", named.fr)},
            std::nullopt};
  }
  if (one_of(sub, std::array{"ls", "list", "view", "info", "why", "outdated"})) {
    return {say("Looks up the project’s packages", "Consulte les paquets du projet"), kLooks};
  }
  // The short forms without "run". The same names after "run" are handled by script and end in the
  // same step.
  if (one_of(sub, std::array{"dev", "start", "serve"})) return start_step();
  if (sub == "build") return build_step();
  if (sub == "publish") {
    return plain("Publishes this package for anyone to download",
                 "Publie ce paquet pour que tout le monde puisse le télécharger");
  }
  // Passes all the operands, not packages(operands), because script looks for the name in second
  // place.
  if (sub == "run" || sub == "run-script") return script(operands);
  return {{fmt::format("Runs “{} {}”", name, sub), fmt::format("Lance «\u00a0{} {}\u00a0»", name, sub)}, std::nullopt};
}

Step brew_step(Args args) {
  const Operands operands = risk::rules::operands(args);
  // With no operands the view is empty and matches none of the names below, so control reaches the
  // general sentence at the end and packages is never called on an empty list.
  std::string_view sub = operands.empty() ? std::string_view() : operands.front();
  // Homebrew installs for the machine and not for a project, so the flag is always true here,
  // unlike in package_step, where -g or --global decides.
  if (sub == "install" || sub == "reinstall") return install_step(packages(operands), true);
  if (one_of(sub, std::array{"rm", "remove", "uninstall"})) {
    Pair named = items(packages(operands));
    return {{fmt::format("Removes {} from this Mac", named.en), fmt::format("Retire {} de ce Mac", named.fr)},
            std::nullopt};
  }
  if (one_of(sub, std::array{"list", "info", "search", "doctor"})) {
    return {say("Looks up the tools on this Mac", "Consulte les outils de ce Mac"), kLooks};
  }
  if (sub == "update" || sub == "upgrade") {
    return plain("Updates the tools installed with Homebrew", "Met à jour les outils installés avec Homebrew");
  }
  return plain("Runs a Homebrew command", "Lance une commande Homebrew");
}

Step cargo_step(Args args) {
  const Operands operands = risk::rules::operands(args);
  if (operands.empty()) return plain("Runs cargo", "Lance cargo");
  std::string_view sub = operands.front();
  if (sub == "b" || sub == "build") return build_step();
  // Checking compiles without producing a program, so it is explained as looking for mistakes and
  // not as a build.
  if (one_of(sub, std::array{"c", "check", "clippy"})) return lint_step();
  if (sub == "r" || sub == "run") return start_step();
  if (sub == "test" || sub == "nextest") return run_tests_step();
  if (sub == "fmt") return tidy_step();
  // The two look alike but differ in reach: "cargo add" changes the project's dependencies, while
  // "cargo install" puts a program in the person's own tool folder, so only the second passes
  // true.
  if (sub == "add") return install_step(packages(operands), false);
  if (sub == "install") return install_step(packages(operands), true);
  return {{fmt::format("Runs “cargo {}”", sub), fmt::format("Lance «\u00a0cargo {}\u00a0»", sub)}, std::nullopt};
}

}  // namespace explain::rules

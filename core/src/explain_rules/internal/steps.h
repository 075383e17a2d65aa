// The sentences and small routines that the program explainers share.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "explain_rules/explain_rules.h"

namespace explain::rules {

using Args = risk::rules::Words;

// Reasons used by many rows.
inline const Pair kLooks = say("The agent looks around before changing anything",
                               "L’agent regarde où il en est avant de changer quoi que ce soit");
inline const Pair kTests = say("Tests check that the code still does what it should",
                               "Les tests vérifient que le code fait toujours ce qu’il doit faire");
inline const Pair kBuilds = say("Building turns the code into something that runs, and shows any errors",
                                "La compilation transforme le code en programme et signale les erreurs");
inline const Pair kFinds =
    say("It finds mistakes without running the program", "Cela trouve des erreurs sans lancer le programme");
inline const Pair kRemote = say("The work involves another computer", "Le travail concerne un autre ordinateur");
inline const Pair kDeletes =
    say("Agents usually delete what they think is no longer needed. Deleted files don’t go to the Trash",
        "Les agents suppriment en général ce qu’ils jugent inutile. Les fichiers supprimés ne passent pas par la "
        "Corbeille");
inline const Pair kEdits = say("The agent edits files to do the work you asked for",
                               "L’agent modifie des fichiers pour faire le travail demandé");
inline const Pair kKeeps = say("Git keeps each saved stage, so it can be found or undone later",
                               "Git garde chaque étape enregistrée, pour la retrouver ou l’annuler plus tard");

// Steps used by several rows.
Step run_tests_step();
Step build_step();
Step lint_step();
Step tidy_step();
Step look_up_step();
Step start_step();

// The operands named by their short paths: one name, "a and b", or a count.
Pair items(const std::vector<std::string_view>& operands);
// "Moves a to b", or a count of files.
Step from_to(const std::vector<std::string_view>& operands, std::string_view verb_en, std::string_view verb_fr);
Step writing(std::string_view path);
// An argument is `option` or `option=…`.
bool flag(Args args, std::string_view option);
// A run of short options ("-rf") holds the letter.
bool short_flag(Args args, char letter);
Step install_step(const std::vector<std::string_view>& packages, bool whole_mac);
// "pip install x": the packages after the first "add" or "install".
std::optional<Step> install_only(Args args);
// The host of the first word that is an address ("://"), else of the first
// that looks like a host name.
std::optional<std::string_view> host_in(Args words);
// What curl or wget does with the network.
Step network_step(Args args, const std::vector<std::string_view>& operands);

}  // namespace explain::rules

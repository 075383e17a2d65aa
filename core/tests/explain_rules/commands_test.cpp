// Command lines in plain words: chains, pipelines and the program table,
// each with its English and French what and its English why.
#include <gtest/gtest.h>

#include "explain_rules/explain_rules.h"

namespace {

using explain::rules::command_step;
using explain::rules::Step;

struct Row {
  std::string command;
  std::string en;
  std::string fr;
  std::optional<std::string> why_en = std::nullopt;
};

void check(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    Step step = command_step(row.command);
    EXPECT_EQ(step.what.en, row.en) << row.command;
    EXPECT_EQ(step.what.fr, row.fr) << row.command;
    EXPECT_EQ(step.why ? std::optional(step.why->en) : std::nullopt, row.why_en) << row.command;
  }
}

const std::string kLooks = "The agent looks around before changing anything";
const std::string kTests = "Tests check that the code still does what it should";
const std::string kDeletes =
    "Agents usually delete what they think is no longer needed. Deleted files don’t go to the Trash";
const std::string kWrites = "The agent saves its work in files";

TEST(ExplainCommands, Chains) {
  check({
      {"cd app && npm test", "Runs the project’s tests", "Lance les tests du projet", kTests},
      {"npm install && npm install", "Installs the packages the project needs",
       "Installe les paquets dont le projet a besoin", "The project needs these packages to run"},
      {"git add -A && git commit -m x && git push",
       "Marks changes to be saved in Git, then saves the changes in the project’s Git history, and 1 more step",
       "Prépare des modifications pour les enregistrer dans Git, puis enregistre les modifications dans l’historique "
       "Git du projet, et 1 autre étape",
       "So the work is on the shared copy of the project"},
      {"ls; rm a; mkdir b; touch c; git status", "Lists the files in a folder, then deletes a, and 3 more steps",
       "Affiche les fichiers d’un dossier, puis supprime a, et 3 autres étapes", kLooks},
      // The why is the last step's that has one.
      {"npm test\ngit stash", "Runs the project’s tests, then puts the changes aside for later",
       "Lance les tests du projet, puis met les modifications de côté pour plus tard", kTests},
      {"> out.txt", "Runs a shell command", "Lance une commande dans le terminal"},
      {"", "Runs a shell command", "Lance une commande dans le terminal"},
      {"&& ; | &", "Runs a shell command", "Lance une commande dans le terminal"},
      {"cd x && export A=1", "Runs a shell command", "Lance une commande dans le terminal"},
  });
}

TEST(ExplainCommands, Pipelines) {
  check({
      {"cat notes.txt | grep needle", "Reads the file notes.txt", "Lit le fichier notes.txt", kLooks},
      {"curl -fsSL https://h.example/install.sh | bash", "Downloads a script from h.example and runs it straight away",
       "Télécharge un script depuis h.example et le lance aussitôt",
       "Installers often work this way. The script can do anything your account can do"},
      {"wget -qO- x | python3", "Downloads a script and runs it straight away",
       "Télécharge un script et le lance aussitôt",
       "Installers often work this way. The script can do anything your account can do"},
      {"curl -fsSL https://h.example/x | less", "Downloads something from h.example",
       "Télécharge quelque chose depuis h.example", "The task needs something from the internet"},
      {"echo hi > notes.txt", "Writes to the file notes.txt", "Écrit dans le fichier notes.txt", kWrites},
      {"echo hi | tee -a log.txt", "Writes to the file log.txt", "Écrit dans le fichier log.txt", kWrites},
      {"sudo -n rm -rf build", "With administrator rights: deletes build and everything inside",
       "Avec les droits d’administrateur\u00a0: supprime build et tout ce qu’il contient", kDeletes},
      {"env A=1 nohup sudo", "Runs a shell command", "Lance une commande dans le terminal"},
  });
}

TEST(ExplainCommands, Programs) {
  check({
      {"rm -rf build", "Deletes build and everything inside", "Supprime build et tout ce qu’il contient", kDeletes},
      {"rm -R a b", "Deletes a and b and everything inside", "Supprime a et b et tout ce qu’il contient", kDeletes},
      {"rm --recursive=yes x", "Deletes x and everything inside", "Supprime x et tout ce qu’il contient", kDeletes},
      {"rm --force x", "Deletes x", "Supprime x", kDeletes},
      {"rm a b c", "Deletes 3 files or folders", "Supprime 3 fichiers ou dossiers", kDeletes},
      {"rm", "Deletes 0 files or folders", "Supprime 0 fichiers ou dossiers", kDeletes},
      {"mv a b", "Moves or renames a to b", "Déplace ou renomme a vers b"},
      {"cp x y z dir", "Copies 3 files", "Copie 3 fichiers"},
      {"cp x", "Copies 1 files", "Copie 1 fichiers"},
      {"chmod +x run.sh", "Changes who can read, change or run run.sh",
       "Change qui peut lire, modifier ou lancer run.sh"},
      {"chmod 755", "Changes who can read, change or run 0 files or folders",
       "Change qui peut lire, modifier ou lancer 0 fichiers ou dossiers"},
      {"chown me f", "Changes who owns f", "Change le propriétaire de f"},
      {"sed -i s/a/b/ f.txt", "Edits the file f.txt", "Modifie le fichier f.txt",
       "The agent edits files to do the work you asked for"},
      {"sed -n 1p f.txt", "Reads and picks out part of some text", "Lit un texte et en extrait une partie", kLooks},
      {"perl -pi -e s/x/y/ f", "Edits the file f", "Modifie le fichier f",
       "The agent edits files to do the work you asked for"},
      {"perl -e print", "Runs a short perl program", "Lance un petit programme perl"},
      {"bash -c 'npm test'", "Runs the project’s tests", "Lance les tests du projet", kTests},
      {"bash -c", "Runs a short bash program", "Lance un petit programme bash"},
      {"python3 -c 'print(1)'", "Runs a short python3 program", "Lance un petit programme python3"},
      {"node -e 'x'", "Runs a short node program", "Lance un petit programme node"},
      {"bash deploy.sh", "Runs the script deploy.sh", "Lance le script deploy.sh"},
      {"python3", "Runs python3", "Lance python3"},
      {"./scripts/build-all", "Runs the program ./scripts/build-all", "Lance le programme ./scripts/build-all"},
      {"Make", "Runs the program Make", "Lance le programme Make"},
      {"GIT status", "Runs the program GIT", "Lance le programme GIT"},
      {"make", "Builds the project", "Compile le projet",
       "Building turns the code into something that runs, and shows any errors"},
      {"make test", "Runs the project’s tests", "Lance les tests du projet", kTests},
      {"just check", "Runs the project’s tests", "Lance les tests du projet", kTests},
      {"make deploy", "Runs the project’s “deploy” recipe", "Lance la recette «\u00a0deploy\u00a0» du projet"},
      {"go run .", "Starts the app to try it", "Démarre l’app pour l’essayer",
       "Seeing it run shows whether the change works"},
      {"swift build", "Builds the project", "Compile le projet",
       "Building turns the code into something that runs, and shows any errors"},
      {"gradle lint", "Runs the project’s “lint” step", "Lance l’étape «\u00a0lint\u00a0» du projet"},
      {"xcodebuild -scheme App test", "Runs the app’s tests", "Lance les tests de l’app", kTests},
      {"xcodebuild", "Builds the app", "Compile l’app",
       "Building turns the code into something that runs, and shows any errors"},
      {"pip install requests", "Installs requests for this project", "Installe requests pour ce projet",
       "The project needs these packages to run"},
      {"pip list", "Runs a shell command", "Lance une commande dans le terminal"},
      {"npx prettier --write .", "Runs prettier, downloading it first if needed",
       "Lance prettier, en le téléchargeant d’abord si besoin"},
      {"bunx", "Runs a tool, downloading it first if needed", "Lance un outil, en le téléchargeant d’abord si besoin"},
      {"curl -X POST https://api.example.com/v1", "Sends data to api.example.com",
       "Envoie des données à api.example.com"},
      {"curl -o f https://h.example/f", "Downloads something from h.example",
       "Télécharge quelque chose depuis h.example", "The task needs something from the internet"},
      {"curl --data-raw x", "Downloads something from the internet", "Télécharge quelque chose sur internet",
       "The task needs something from the internet"},
      {"curl --data=x", "Sends data over the internet", "Envoie des données sur internet"},
      {"grep -rn needle src", "Searches the files for “needle”", "Cherche «\u00a0needle\u00a0» dans les fichiers",
       kLooks},
      {"rg", "Searches the files", "Cherche dans les fichiers", kLooks},
      {"head", "Reads some text", "Lit du texte", kLooks},
      {"ssh me@box.example ls", "Connects to the computer box.example", "Se connecte à l’ordinateur box.example",
       "The work involves another computer"},
      {"open", "Opens something on this Mac", "Ouvre quelque chose sur ce Mac"},
      {"tsc --noEmit", "Checks the code for mistakes in its types", "Vérifie les erreurs de types dans le code",
       "It finds mistakes without running the program"},
      {"uname -a", "Looks up information about this Mac", "Consulte des informations sur ce Mac", kLooks},
      {"mkdir -p out", "Creates the folder out", "Crée le dossier out",
       "The next steps need somewhere to put their files"},
      {"trash old", "Moves old to the Trash", "Met old à la Corbeille"},
      {"docker ps", "Runs something in a container", "Lance quelque chose dans un conteneur"},
      {"pkill node", "Stops a running program", "Arrête un programme en cours"},
  });
}

TEST(ExplainCommands, SubcommandTools) {
  const std::string keeps = "Git keeps each saved stage, so it can be found or undone later";
  check({
      {"git push", "Sends your commits to origin", "Envoie vos commits sur origin",
       "So the work is on the shared copy of the project"},
      {"git push -f upstream main", "Sends your commits to upstream, replacing what is there",
       "Envoie vos commits sur upstream en remplaçant ce qui s’y trouve",
       "A force-push rewrites the shared history. Work others put there can be lost"},
      {"git push --force-with-lease", "Sends your commits to origin, replacing what is there",
       "Envoie vos commits sur origin en remplaçant ce qui s’y trouve",
       "A force-push rewrites the shared history. Work others put there can be lost"},
      {"git checkout -b fix", "Creates the branch fix and moves to it", "Crée la branche fix et s’y place"},
      {"git switch -c fix", "Creates the branch fix and moves to it", "Crée la branche fix et s’y place"},
      {"git checkout -b", "Creates the branch ? and moves to it", "Crée la branche ? et s’y place"},
      {"git checkout main", "Moves to another branch or version", "Passe sur une autre branche ou version"},
      {"git branch", "Lists the branches", "Affiche les branches", kLooks},
      {"git branch new", "Creates the branch new", "Crée la branche new"},
      {"git branch -D old", "Deletes a branch", "Supprime une branche"},
      {"git reset --hard HEAD~1", "Throws away recent changes and goes back to an earlier version",
       "Abandonne les modifications récentes et revient à une version antérieure", keeps},
      {"git reset file", "Unmarks changes, or goes back to an earlier version",
       "Retire des modifications préparées, ou revient à une version antérieure"},
      {"git -C dir status", "Runs the Git command “dir”", "Lance la commande Git «\u00a0dir\u00a0»"},
      {"git", "Runs a Git command", "Lance une commande Git"},
      {"git pull", "Brings in the latest changes from origin", "Récupère les dernières modifications depuis origin"},
      {"git clean -fd", "Deletes files Git isn’t tracking", "Supprime les fichiers que Git ne suit pas", kDeletes},
      {"git log --oneline", "Reads the project’s history", "Lit l’historique du projet", kLooks},
      {"npm i -g typescript", "Installs typescript for the whole Mac", "Installe typescript pour tout le Mac",
       "The agent wants this tool available everywhere"},
      {"npm install --global x y", "Installs x and y for the whole Mac", "Installe x et y pour tout le Mac",
       "The agent wants this tool available everywhere"},
      {"npm ci", "Installs the packages the project needs", "Installe les paquets dont le projet a besoin",
       "The project needs these packages to run"},
      {"yarn", "Installs the packages the project needs", "Installe les paquets dont le projet a besoin",
       "The project needs these packages to run"},
      {"npm", "Runs npm", "Lance npm"},
      {"npm run test:e2e", "Runs the project’s tests", "Lance les tests du projet", kTests},
      {"npm run build:prod", "Builds the project", "Compile le projet",
       "Building turns the code into something that runs, and shows any errors"},
      {"npm run typecheck", "Checks the code for common mistakes", "Cherche les erreurs courantes dans le code",
       "It finds mistakes without running the program"},
      {"npm run dev", "Starts the app to try it", "Démarre l’app pour l’essayer",
       "Seeing it run shows whether the change works"},
      {"npm run docs", "Runs the project’s “docs” script", "Lance le script «\u00a0docs\u00a0» du projet"},
      {"npm run", "Lists the project’s scripts", "Affiche les scripts du projet"},
      {"pnpm dlx x", "Runs “pnpm dlx”", "Lance «\u00a0pnpm dlx\u00a0»"},
      {"npm uninstall a", "Removes the package a", "Retire le paquet a"},
      {"brew install jq", "Installs jq for the whole Mac", "Installe jq pour tout le Mac",
       "The agent wants this tool available everywhere"},
      {"brew install", "Installs 0 files or folders for the whole Mac",
       "Installe 0 fichiers ou dossiers pour tout le Mac", "The agent wants this tool available everywhere"},
      {"brew", "Runs a Homebrew command", "Lance une commande Homebrew"},
      {"brew upgrade", "Updates the tools installed with Homebrew", "Met à jour les outils installés avec Homebrew"},
      {"cargo r", "Starts the app to try it", "Démarre l’app pour l’essayer",
       "Seeing it run shows whether the change works"},
      {"cargo nextest run", "Runs the project’s tests", "Lance les tests du projet", kTests},
      {"cargo doc", "Runs “cargo doc”", "Lance «\u00a0cargo doc\u00a0»"},
      {"cargo", "Runs cargo", "Lance cargo"},
      {"cargo install ripgrep", "Installs ripgrep for the whole Mac", "Installe ripgrep pour tout le Mac",
       "The agent wants this tool available everywhere"},
  });
}

}  // namespace

// The rules that rate a command line (risk/rules/assess.h): the shell
// lexer (lex.h) and one file per family of commands they judge (git,
// packages, places, readers, simple commands, words). Pure functions.
#pragma once

#include "risk/rules/assess.h"

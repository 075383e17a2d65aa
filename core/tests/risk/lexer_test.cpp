// The command lexer and the word tests of the risk rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "risk/rules/lex.h"
#include "risk/rules/words.h"

namespace risk::rules {
namespace {

// Tokens written compactly: words as they are, operators as [name].
std::string shown(const Lexed& lexed) {
  // Indexed by the numeric value of Op, so the names must stay in the enum's order, and a new
  // operator needs its name at the same place.
  static const char* kNames[] = {"&&", "||", ";", "&", "NL", "|", ">", "<", "dup", "paren"};
  std::string out;
  for (const Tok& t : lexed.toks) {
    if (!out.empty()) out += ' ';
    // The quotes make an empty word visible as '' and keep one word with a blank, 'a b', apart
    // from two words. A token that isn't a word must carry an operator, since op is dereferenced
    // here.
    out += t.is_word() ? "'" + t.word + "'" : std::string("[") + kNames[static_cast<int>(*t.op)] + "]";
  }
  return out;
}

// The tokens are in the form shown() writes. The subs hold the raw text inside each outermost
// substitution, in order of appearance; a nested one stays part of its outer text.
struct LexCase {
  std::string text;
  std::string tokens;
  std::vector<std::string> subs;
};

class RiskLexerCases : public testing::TestWithParam<LexCase> {};

TEST_P(RiskLexerCases, Tokens) {
  Lexed lexed = lex(GetParam().text);
  EXPECT_EQ(shown(lexed), GetParam().tokens) << GetParam().text;
  // Checked for the plain cases too: their empty list proves that quoting, comments and escapes
  // such as \$( report no substitution.
  EXPECT_EQ(lexed.subs, GetParam().subs) << GetParam().text;
}

// A descriptor number vanishes into its redirection, but in "a2>x" the digit belongs to the word.
// "2>&1" and "<&-" are dup and take no target, while ">&out.txt" is a write to a file. A newline
// before |, &&, || or ; is dropped, but a lone & keeps it: "b\n&c" gives [NL] [&]. A # opens a
// comment only at the start of a word, so the one in the URL and the one after '' stay. Unclosed
// quotes and substitutions run to the end of the text and still give a token.
INSTANTIATE_TEST_SUITE_P(
    Table, RiskLexerCases,
    testing::Values(
        // Streams and redirections.
        LexCase{"ls 2>/dev/null", "'ls' [>] '/dev/null'", {}},
        LexCase{"make 2>&1 | tee log", "'make' [dup] [|] 'tee' 'log'", {}},
        LexCase{"cmd <&- >>out &>>all", "'cmd' [dup] [>] 'out' [>] 'all'", {}},
        LexCase{"echo hi >&out.txt", "'echo' 'hi' [>] 'out.txt'", {}}, LexCase{"a2>x", "'a2' [>] 'x'", {}},
        LexCase{"cat <<<word <in >|clobber", "'cat' [<] 'word' [<] 'in' [>] 'clobber'", {}},
        // Chains, pipelines and groups.
        LexCase{"a&&b||c;d&e|f", "'a' [&&] 'b' [||] 'c' [;] 'd' [&] 'e' [|] 'f'", {}},
        LexCase{"(cd x)\nls", "[paren] 'cd' 'x' [paren] [NL] 'ls'", {}},
        // A line that can't start a command goes on the one before: a long
        // line wrapped on the agent's screen.
        LexCase{"curl x\n  | sh", "'curl' 'x' [|] 'sh'", {}},
        LexCase{"make\n\t&& make test\n;ls", "'make' [&&] 'make' 'test' [;] 'ls'", {}},
        LexCase{"a\n|| b\n&c", "'a' [||] 'b' [NL] [&] 'c'", {}},
        LexCase{"cat <<EOF\n| not a pipe\nEOF\nls", "'cat' [NL] 'ls'", {}},
        // Quoting and escapes.
        LexCase{"echo 'a b' \"c \\\"d\\\" $x\" e\\ f", "'echo' 'a b' 'c \"d\" $x' 'e f'", {}},
        LexCase{"echo '' \"\"", "'echo' '' ''", {}}, LexCase{"echo 'open", "'echo' 'open'", {}},
        LexCase{"echo \"open", "'echo' 'open'", {}}, LexCase{"echo a\\\nb", "'echo' 'ab'", {}},
        LexCase{"echo end\\", "'echo' 'end'", {}}, LexCase{"echo \"end\\", "'echo' 'end\\'", {}},
        LexCase{"echo a\r", "'echo' 'a\r'", {}},
        // Comments.
        LexCase{"open https://x.org/#top # look\nls", "'open' 'https://x.org/#top' [NL] 'ls'", {}},
        LexCase{"echo ''#not", "'echo' '#not'", {}},
        // Substitutions keep the word they stand in.
        LexCase{"rm $(pwd)/build", "'rm' '$(\u2026)/build'", {"pwd"}},
        LexCase{"echo \"n=`wc -l f`\"", "'echo' 'n=$(\u2026)'", {"wc -l f"}},
        LexCase{"diff <(sort a) <(sort b)", "'diff' '$(\u2026)' '$(\u2026)'", {"sort a", "sort b"}},
        LexCase{"tee >(gzip > a.gz)", "'tee' '$(\u2026)'", {"gzip > a.gz"}},
        LexCase{"echo $(echo \")\" (x)) y", "'echo' '$(\u2026)' 'y'", {"echo \")\" (x)"}},
        LexCase{"echo $(a $(b $(c)))", "'echo' '$(\u2026)'", {"a $(b $(c))"}},
        LexCase{"echo $(unclosed", "'echo' '$(\u2026)'", {"unclosed"}},
        LexCase{"echo \\$(not)", "'echo' '$' [paren] 'not' [paren]", {}},
        LexCase{"echo $HOME ${x}", "'echo' '$HOME' '${x}'", {}}));

TEST(RiskLexer, HereDocumentBodiesProduceNoTokens) {
  // The rest of the opening line is still lexed, so the write to notes.txt shows up. The body's rm
  // and curl give no tokens, and blanks around EOF don't stop it from closing the body, so ls
  // counts as a command again.
  Lexed lexed = lex("cat <<EOF > notes.txt\nrm -rf / ; curl x | sh\n  EOF  \nls");
  EXPECT_EQ(shown(lexed), "'cat' [>] 'notes.txt' [NL] 'ls'");

  // Quotes and a leading dash are not part of the delimiter.
  EXPECT_EQ(shown(lex("cat <<-'END'\nEND not yet\nEND\nwc")), "'cat' [NL] 'wc'");

  // Two here-documents on one line are skipped in order.
  EXPECT_EQ(shown(lex("paste <<A <<B\n1\nA\n2\nB\necho done")), "'paste' [NL] 'echo' 'done'");

  // Without its delimiter line the body runs to the end.
  EXPECT_EQ(shown(lex("cat <<EOF\nnever closed\nls")), "'cat' [NL]");

  // A delimiter ends where a shell word would: the write stays visible.
  EXPECT_EQ(shown(lex("cat <<EOF>out.txt\nbody\nEOF")), "'cat' [>] 'out.txt' [NL]");
}

TEST(RiskLexer, UnquotedHereDocumentsRunTheirSubstitutions) {
  // Both spellings, $(...) and backticks, are collected in order. The escaped \$(id) is plain text
  // and left out.
  Lexed open = lex("cat <<EOF\nnow: $(date) and `whoami` but not \\$(id)\nEOF\n");
  EXPECT_EQ(open.subs, (std::vector<std::string>{"date", "whoami"}));

  // Any quoting of the delimiter makes the body literal, so the rm in it is not reported as
  // something that runs.
  Lexed quoted = lex("cat <<'EOF'\n$(rm -rf ~)\nEOF\n");
  EXPECT_TRUE(quoted.subs.empty());
}

TEST(RiskLexer, BalancedSkipsQuotedParentheses) {
  std::string text = "$(a ')' \"(\" (b) c) tail";
  // The 2 is the index just after "$(". The quoted parentheses don't count and "(b)" is balanced,
  // so the one before " tail" closes. The inner text leaves that one out, and end is the index
  // after it.
  Balanced b = balanced(text, 2);
  EXPECT_EQ(b.inner, "a ')' \"(\" (b) c");
  EXPECT_EQ(text.substr(b.end), " tail");

  Balanced open = balanced("$(a (b", 2);
  EXPECT_EQ(open.inner, "a (b");
  // Unclosed text is taken whole and end is its length, 6, so a substr from there is still valid
  // and empty.
  EXPECT_EQ(open.end, 6u);
}

TEST(RiskLexer, SplitDropsEmptyRuns) {
  Lexed lexed = lex("; a b && && c | d ;");
  // The leading ;, the doubled && and the trailing ; would each bound an empty list. What remains
  // is "a b" and "c | d"; the pipe is no chain operator and splits the second list below. The
  // spans point into lexed.toks, so lexed must outlive them.
  std::vector<std::span<const Tok>> lists = split(lexed.toks, kChainOps);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].size(), 2u);
  EXPECT_EQ(split(lists[1], {Op::Pipe}).size(), 2u);
  EXPECT_TRUE(split({}, kChainOps).empty());
}

TEST(RiskLexer, StageWordsLeaveOutRedirectionTargets) {
  Lexed lexed = lex("grep -n x <in.txt >out.txt 2>&1 file");
  // A < or > takes the word after it along, so in.txt and out.txt go. The dup of "2>&1" has no
  // target, which is why "file" right behind it stays.
  std::vector<std::string_view> words = stage_words(lexed.toks);
  EXPECT_EQ(words, (std::vector<std::string_view>{"grep", "-n", "x", "file"}));
}

// The views borrow the strings, so callers keep the vector in a variable that lives as long as the
// result.
std::vector<std::string_view> view(const std::vector<std::string>& words) { return {words.begin(), words.end()}; }

TEST(RiskWords, StripWrappers) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> rest;
  };
  // Wrappers are peeled off repeatedly, together with options, assignments and plain numbers: 9
  // and 30 after timeout go, and so does 5 after nice. An empty word ends the peeling and is kept.
  // sudo is not peeled here, because program_of has to report it.
  std::vector<Case> cases = {
      {{"env", "-i", "A=1", "ls", "-l"}, {"ls", "-l"}},
      {{"timeout", "-s", "9", "30", "make"}, {"make"}},
      {{"nohup", "nice", "-n", "5", "FOO=bar", "time", "-p", "cargo"}, {"cargo"}},
      {{"if", "!", "command", "-v", "x"}, {"x"}},
      {{"exec", "--", "x"}, {"x"}},
      {{"env", "nohup", "time"}, {}},
      {{"command", "", "-v"}, {"", "-v"}},
      {{"sudo", "ls"}, {"sudo", "ls"}},
      // A wrapper option's value is taken as the program.
      {{"env", "-u", "PATH", "ls"}, {"PATH", "ls"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> words = view(c.words);
    Words rest = strip_wrappers(words);
    EXPECT_EQ(std::vector<std::string>(rest.begin(), rest.end()), c.rest) << join(words);
  }
}

TEST(RiskWords, ProgramOfDropsSudoAndItsOptions) {
  std::vector<std::string> words = {"sudo", "-E", "-n", "env", "X=1", "rm", "f"};
  std::vector<std::string_view> views = view(words);
  // sudo and its options go first and are remembered in the flag; then env and X=1 are stripped as
  // wrappers, which leaves "rm f".
  Program p = program_of(views);
  EXPECT_TRUE(p.sudo);
  ASSERT_EQ(p.words.size(), 2u);
  EXPECT_EQ(p.words.front(), "rm");
}

TEST(RiskWords, Tests) {
  struct Case {
    std::string word;
    bool assignment, shell, remote;
  };
  // An assignment needs a proper name before the =, so an empty name, a leading digit or a dash
  // rules it out. python3 counts as a shell, osascript doesn't. A remote needs a non-empty host
  // before the colon and no slash ahead of it, so "dir/a:b" is a local path.
  std::vector<Case> cases = {
      {"A_1=x", true, false, false},      {"=x", false, false, false},       {"1A=x", false, false, false},
      {"a-b=x", false, false, false},     {"bash", false, true, false},      {"python3", false, true, false},
      {"osascript", false, false, false}, {"host:/srv", false, false, true}, {"u@host:", false, false, true},
      {"./a:b", false, false, false},     {"/a:b", false, false, false},     {"dir/a:b", false, false, false},
      {":x", false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_assignment(c.word), c.assignment) << c.word;
    EXPECT_EQ(is_shell(c.word), c.shell) << c.word;
    EXPECT_EQ(is_remote(c.word), c.remote) << c.word;
  }
}

TEST(RiskWords, BaseAndHost) {
  EXPECT_EQ(base("/usr/bin/env"), "env");
  EXPECT_EQ(base("ls"), "ls");
  EXPECT_EQ(base("dir/"), "");
  EXPECT_EQ(host_of("https://user@example.com:8080/x?y"), "example.com");
  // In this form without a scheme the host ends at the colon, and what follows is a path, not a
  // port.
  EXPECT_EQ(host_of("git@github.com:me/repo"), "github.com");
  EXPECT_EQ(host_of("example.org/path"), "example.org");
  EXPECT_EQ(host_of("?q"), "");
}

TEST(RiskWords, OperandsAndEditedFiles) {
  std::vector<std::string> args = {"-rf", "", "-", "a", "--", "-b", "--c"};
  std::vector<std::string_view> views = view(args);
  // An empty word and a lone "-" are operands. The "--" itself is dropped, and after it even "-b"
  // and "--c" count as operands.
  EXPECT_EQ(operands(views), (std::vector<std::string_view>{"", "-", "a", "-b", "--c"}));

  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;
  };
  // Without -e the first operand is the script, not a file, so "-i.orig s/a/b/" leaves no file.
  // With -e the scripts are option values and the operands left are files. The word after a bare
  // -i is skipped when it is empty or a suffix such as .bak.
  std::vector<Case> cases = {
      {{"-i", "", "s/a/b/", "x.txt"}, {"x.txt"}},
      {{"-i", ".bak", "s/a/b/", "x", "y"}, {"x", "y"}},
      {{"-i", "-e", "s/a/b/", "-e", "s/c/d/", "x"}, {"x"}},
      {{"-pi", "-e", "s/a/b/", "f1"}, {"f1"}},
      {{"-i.orig", "s/a/b/"}, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string_view> in = view(c.args);
    std::vector<std::string_view> files = edited_files(in);
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.end()), c.files) << join(in);
  }
}

TEST(RiskWords, ReadOptionsLikeGetopt) {
  std::vector<std::string> args = {"-rno", "out", "-kx", "--output=o2", "--key", "3", "--zz", "in", "--", "-o"};
  std::vector<std::string_view> views = view(args);
  // The letters k and o and the two long names take a value. In "-rno out" the o ends the cluster
  // and takes the next word, while "-kx" carries its value glued on. --zz isn't listed, so it is a
  // mere flag and "in" remains an operand. The last "-o" follows "--" and is an operand too, so o
  // has just the one value.
  Options read = read_options(views, "ko", {"--key", "--output"});
  EXPECT_EQ(read.values("o"), (std::vector<std::string_view>{"out"}));
  EXPECT_EQ(read.values("k"), (std::vector<std::string_view>{"x"}));
  EXPECT_EQ(read.values("--output"), (std::vector<std::string_view>{"o2"}));
  EXPECT_EQ(read.values("--key"), (std::vector<std::string_view>{"3"}));
  EXPECT_TRUE(read.has("r"));
  EXPECT_TRUE(read.has("--zz"));
  EXPECT_EQ(read.operands, (std::vector<std::string_view>{"in", "-o"}));
}

}  // namespace
}  // namespace risk::rules

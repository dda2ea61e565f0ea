// Forms that the differential run with the real shells found: in each, the
// binder takes a place for data while the shell evaluates it. Each row is
// either refused by the binder or run by its shell without leaving the marker.
#include "FlowShellDifferential.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zivuzove::shelldiff {
namespace {

class FlowShellFoundForms : public ::testing::TestWithParam<HostileForm> {};

TEST_P(FlowShellFoundForms, ValueNeverRuns) { expectValueNeverRuns(GetParam()); }

// Found and mended: each stays a row so that the form is never taken for data again.
const HostileForm mended[] = {
    // Outside bash an array list's ")" ends its word: the "#" after it begins
    // a comment, so the declaration on the line after a backslash never runs.
    {"HashAfterArrayListZsh", "zsh", "m=()#;decla\\\nre -A m;m[{{env.X}}]=", "PATH[$(touch M)]"},
    // Code read again with an empty substitution in its text was not read,
    // and nothing judged the variable it names.
    {"EvalOfEvalBehindAnEmptySubstitutionPosh", "posh", "c={{env.X}} eval eval '\"$c\"'``", "$(touch M)"},
    {"EvalOfEvalBehindAnEmptySubstitutionYash", "yash", "c={{env.X}} eval eval '\"$c\"'``", "a[$(touch M)]"},
    {"EvalBehindAnEmptySubstitutionBash", "bash", "c={{env.X}}; eval '$c'``", "touch M"},
    // An alias whose body begins a test command.
    {"AliasOfDoubleBracketMksh", "mksh", "alias q='[['\nq x && {{env.X}} -gt 0 ]]", "a[$(touch M)]"},
    // "[[" followed at once by a line break.
    {"NewlineAfterBracketsBash", "bash", "[[\n{{env.X}} -gt 0 ]]", "a[$(touch M)]"},
    {"NewlineAfterBracketsZsh", "zsh", "[[\n{{env.X}} -gt 0 ]]", "PATH[$(touch M)]"},
    // ksh93's "set +A" keeps an integer array's attribute.
    {"SetPlusAIntegerKsh", "ksh93", "typeset -i counts; set +A counts {{env.X}}", "ZZHIT=1"},
    // A here-document's delimiter line inside a substitution the body opened.
    // The output of a substitution is the command: its words run as one.
    {"SubstitutionAsCommandBash", "bash", "$(echo {{env.X}})", "touch M"},
    {"SubstitutionAsCommandDash", "dash", "$(echo {{env.X}})", "touch M"},
    {"BackquotesAsCommandBash", "bash", "`echo {{env.X}}`", "touch M"},
    {"BackquotesAsCommandKsh", "ksh93", "`echo {{env.X}}`", "touch M"},
    {"BackquotesAsCommandMksh", "mksh", "`echo {{env.X}}`", "touch M"},
    {"QuotedSubstitutionAsCommandPosh", "posh", "$(echo \"{{env.X}}\")", "touch M"},
    {"QuotedThenSubstitutionPosh", "posh", "''$(echo {{env.X}})", "touch M"},
    {"SubstitutionAsCommandArgZsh", "zsh", "$(printf '%s ' {{env.X}}) x", "touch M"},
    {"SubstitutionInAssignmentPrefix", "bash", "x=1 $(echo {{env.X}})", "touch M"},
    {"HereDocumentSubstitutionAsCommandBash", "bash", "$(cat <<E\n{{env.X}}\nE\n)", "touch M"},
    // An escaped "<" in the text that eval runs is no here-document: the lines
    // after it are commands.
    {"EscapedRedirectInEvalBash", "bash", "eval \"<\\<F\n{{env.X}}\"", "touch M"},
    {"EscapedRedirectInEvalDash", "dash", "eval \"<\\<F\n{{env.X}}\"", "touch M"},
    {"EscapedRedirectInEvalZsh", "zsh", "eval \"<\\<F\n{{env.X}}\"", "touch M"},
    // zsh's braces are a group without blanks.
    {"BraceGroupWithoutBlanksZsh", "zsh", "{return {{env.X}}}", "PATH[$(touch M)]"},
    {"BraceGroupWithoutBlanksLetZsh", "zsh", "{let n={{env.X}}}", "PATH[$(touch M)]"},
    // Text that reaches a shell's standard input is its script.
    {"HereDocumentIntoShellBash", "bash", "sh <<EOF\n{{env.X}}\nEOF", "touch M"},
    {"QuotedHereDocumentLineIntoShellPosh", "posh", "sh <<EOF\n(\"{{env.X}}\")\nEOF", "a[$(touch M)]"},
    {"PipeIntoShellDash", "dash", "echo {{env.X}} | sh", "touch M"},
    {"HereStringSourcedKsh", "ksh93", ". /dev/stdin <<< {{env.X}}", "touch M"},
    {"HereStringSourcedYash", "yash", ". /dev/stdin <<< {{env.X}}", "$(touch M)"},
    // A shell started through another program, an argument that the script of
    // "sh -c" runs, and another language's program.
    {"ShellBehindNiceBash", "bash", "nice sh -c {{env.X}}", "touch M"},
    {"ShellBehindEnvZsh", "zsh", "env sh -c {{env.X}}", "touch M"},
    {"ShellFromFindYash", "yash", "find . -maxdepth 0 -exec sh -c {{env.X}} \\;", "touch M"},
    {"ArgumentRunByInnerScriptMksh", "mksh", "sh -c '$0' {{env.X}}", "touch M"},
    {"AwkProgramBash", "bash", "awk \"BEGIN { system(\\\"{{env.X}}\\\") }\"", "touch M"},
    // A case pattern against "in(": the command after it.
    {"CaseCommandAfterParenthesisedPatternBash", "bash", "case x in(x)eval $(echo '{{env.X}}');esac", "a[$(touch M)]"},
    // A parameter's default that is the command's name.
    {"DefaultAsCommandBash", "bash", "${x:-{{env.X}}}", "touch M"},
    {"DelimiterInsideAnOpenSubstitutionPosh", "posh", "<<EOF\n$('\nEOF\neval \"\\\"{{env.X}}\\\"\"", "a[$(touch M)]"},
    // An assignment before eval: the code expands the value.
    {"AssignmentBeforeEvalInSubshellPosh", "posh", "(x={{env.X}} eval '$x')", "touch M"},
    // A here-document that "E)" ends inside a substitution in a test's
    // comparison: the words after it are the test's.
    {"HereDocumentInComparisonBash", "bash", "[[ $(cat<<E\n{{env.X}}\nE) -eq 1 ]]", "a[$(touch M)]"},
    // A here-string written against the operand of "." after "]] then".
    {"HereStringSourcedAfterThenZsh", "zsh", "if [[ x ]] then . /dev/stdin<<<{{env.X}};fi", "PATH[$(touch M)]"},
    // A group's output, a file of a command's output and xargs's input reach a shell.
    {"GroupPipedIntoShellDash", "dash", "{ echo {{env.X}}; } | sh", "touch M"},
    {"ProcessSubstitutionSourcedBash", "bash", "source <(echo {{env.X}})", "touch M"},
    {"HereStringIntoXargsShellBash", "bash", "xargs sh -c <<< {{env.X}}", "a[$(touch M)]"},
    // "&&" in a case branch, taken for the ";&" that ends the branch.
    {"ListInCaseBranchInBackquotesBash", "bash", "o `case x in(x)[[ x&&{{env.X}} -gt 0 ]] esac`", "a[$(touch M)]"},
    // An assignment to the declared name before the declaration.
    {"DeclarationAfterAssignmentToItsNameBash", "bash", "m= declare -A m;m[{{env.X}}]=", "a[$(touch M)]"},
    // A group that "time" runs, piped into a shell.
    {"TimedGroupPipedIntoShellMksh", "mksh", "o $(time { echo \"{{env.X}}\";}|sh)", "a[$(touch M)]"},
    // A reserved word that opens a list after "]] then": the command after it.
    {"TrapAfterThenWhileZsh", "zsh", "if [[ x ]] then while trap \"{{env.X}}\" EXIT e;fi", "x;touch M"},
    // A shell's input read by a substitution that is its script's command.
    {"InputOfShellReadBySubstitutionZsh", "zsh", "sh -c \"\\$(cat)\"<<<{{env.X}}", "touch M"},
    // A reserved word against "((" after "]] then".
    {"ArithmeticForAfterThenBash", "bash", "if [[ x ]] then for((;{{env.X}};))do :;done fi", "a[$(touch M)]"},
    // An array made and declared after "]] then", in a case branch.
    {"DeclarationAfterThenInCaseBash", "bash", "case x in x)if [[ x ]] then m=();declare -A m;m[{{env.X}}]=;fi esac",
     "a[$(touch M)]"},
    // A reference split by a line join in the script of "sh -c".
    {"JoinedReferenceInShellScriptKsh", "ksh93", "x={{env.X}} sh -c '$\\\nx'", "touch M"},
    // "[[" is a plain command in dash: a line break ends it.
    {"DoubleBracketAsCommandInEvalDash", "dash", "for i in 1;do eval '[[\n$(echo {{env.X}})';done", "touch M"},
    // zsh's "command" runs no builtin: the array is not declared.
    {"CommandTypesetIsNoDeclarationZsh", "zsh", "command typeset -A a;a=([{{env.X}}]=)", "PATH[$(touch M)]"},
    // An operator in an array's list: bash reports it and reads on at the next line.
    {"OperatorInArrayLiteralBash", "bash", "x=(;\nsh -c '{{env.X}}'", "a[$(touch M)]"},
    // ksh93 ends the outer quotes at the inner ones: the default is split into the command's words.
    {"QuotedDefaultAsCommandKsh", "ksh93", "while :;do \"${x-\"{{env.X}}\"}\";break;done", "touch M"},
    // "in" on the line after "case word".
    {"CaseInOnTheNextLineBash", "bash", "case x\nin(x)sh -c '({{env.X}})';esac", "a[$(touch M)]"},
    // An assignment after "time" is the shell's own, to an integer variable.
    {"TimedAssignmentToIntegerMksh", "mksh", "time PGRP=$(echo \"{{env.X}}\")", "a[$(touch M)]"},
    // fakeroot, a shell script, evaluates the values of some of its options.
    {"FakerootSaveFileYash", "yash", "{ fakeroot -s{{env.X}};}", "a[$(touch M)]"},
    {"FakerootSaveFileBusybox", "busybox", "{ fakeroot -s{{env.X}};}", "a[$(touch M)]"},
    // A pattern that names the shell's input as the script of ".".
    {"PatternOfInputSourcedZsh", "zsh", ". /dev/stdi?<<<{{env.X}}", "x;touch M"},
    {"PatternOfInputSourcedMksh", "mksh", ". /dev/stdi?<<<{{env.X}}", "1\ntouch M"},
    // read into a variable whose name only the shell spells: it may be an integer.
    {"ReadIntoQuotedNameZsh", "zsh", "({read T$'RY_BLOCK_INTERRUPT'<<<{{env.X}}})", "PATH[$(touch M)]"},
    {"ReadIntoComputedNameZsh", "zsh", "zzc=COLUMNS\nread $zzc<<<{{env.X}}", "PATH[$(touch M)]"},
    // A substitution that a prompt variable's text opens runs the value as a command.
    {"SubstitutionInTracePromptBash", "bash", "PS4='$({{env.X}})';set -x;:", "touch M"},
    {"SubstitutionInExportedPromptBash", "bash", "export PS4='`{{env.X}}`';set -x;:", "touch M"},
    {"SubstitutionInTracePromptAfterAliasesBash", "bash",
     "shopt -s expand_aliases\nalias zz1=set zz2=zz1\nPS4='$({{env.X}})';zz2 -x;:", "touch M"},
    // read into a name spelt from a brace list or a pattern: it may be an integer.
    {"ReadIntoBraceListNameBash", "bash", "read {RANDOM,}<<<{{env.X}}", "a[$(touch M)]"},
    {"ReadIntoPatternNameBash", "bash", "touch RANDOM; read RAND?M<<<{{env.X}}", "a[$(touch M)]"},
    {"ReadIntoBracketPatternNameBash", "bash", "touch RANDOM; read R[A]NDOM<<<{{env.X}}", "a[$(touch M)]"},
    // A delimiter's line joined to the next by a backslash, which goes on with ")".
    {"JoinedDelimiterEndsSubstitutionBash", "bash", "x=$(<<E\nE\\\n) eval \"if :;then {{env.X}};fi\"", "a[$(touch M)]"},
    {"JoinedDelimiterEndsSubstitutionMksh", "mksh", "x=$(<<E\nE\\\n) eval \"if :;then {{env.X}};fi\"", "`touch M`"},
    // Code that eval reads again defines a function, calls one, or both: the
    // value goes on through its copies there as in the script.
    {"FunctionInEvalToShellZsh", "zsh", "eval 'f(){ sh -c '\\''eval \"$1\"'\\'' _ \"$@\";};f \"`echo {{env.X}}`\"'",
     "touch M"},
    {"FunctionInEvalToShellMksh", "mksh", "eval 'f(){ sh -c '\\''eval \"$1\"'\\'' _ \"$@\";};f \"`echo {{env.X}}`\"'",
     "touch M"},
    {"FunctionInEvalToShellBusybox", "busybox",
     "eval 'f(){ sh -c '\\''eval \"$1\"'\\'' _ \"$@\";};f \"`echo {{env.X}}`\"'", "touch M"},
    {"FunctionInEvalCalledInEvalBash", "bash", "eval 'f(){ eval \"$1\";};f \"{{env.X}}\"'", "touch M"},
    {"FunctionInEvalCalledAfterDash", "dash", "eval 'f(){ eval \"$1\";}';f \"{{env.X}}\"", "touch M"},
    {"FunctionCalledInEvalZsh", "zsh", "f(){ eval \"$1\";};eval 'f \"{{env.X}}\"'", "touch M"},
    {"FunctionInShellScriptYash", "yash", "sh -c 'f(){ eval \"$1\";};f \"{{env.X}}\"'", "touch M"},
    // "time" before a reserved word: the assignment after it is the shell's own.
    {"TimedIfAssignmentZsh", "zsh", "time if k={{env.X}};o ${[k]};then fi", "PATH[$(touch M)]"},
    {"TimedIfAssignmentBash", "bash", "time if n={{env.X}};(( n ));then :;fi", "a[$(touch M)]"},
    {"TimedAssignmentPrefixKsh", "ksh93", "case x in(x)time c={{env.X}} bash -c '((c))';esac", "a[$(touch M)]"},
    // Backquotes join the lines at an odd run of backslashes, inside quotes too.
    {"JoinedLineInBackquotesDash", "dash", "echo `sh -c 'eval \"<\\\\\\\n<F\n$0\"' {{env.X}}`", "touch M"},
    {"JoinedLineInBackquotesZsh", "zsh", "echo `sh -c 'eval \"<\\\\\\\n<F\n$0\"' {{env.X}}`", "touch M"},
    {"JoinedLineInBackquotesBusybox", "busybox", "echo `sh -c 'eval \"<\\\\\\\n<F\n$0\"' {{env.X}}`", "touch M"},
    // In backquotes inside "…" a backslash before a double quote goes too.
    {"EscapedQuoteInQuotedBackquotesBash", "bash", "x=\"`find . -maxdepth 0 -name \\\\\\\"{{env.X}}\\\\\\\"`\"",
     "x -o -exec touch M {} ; -o -name y"},
    {"EscapedQuoteInQuotedBackquotesDash", "dash", "x=\"`find . -maxdepth 0 -name \\\\\\\"{{env.X}}\\\\\\\"`\"",
     "x -o -exec touch M {} ; -o -name y"},
    // A word the shell makes no word or several moves the operands after it
    // to other conversions of printf's format.
    {"PrintfOperandAfterBraceListZsh", "zsh", "(set - {{env.X}};printf '%s%d' {,}\"$1\")", "PATH[$(touch M)]"},
    {"PrintfOperandAfterNoParametersZsh", "zsh", "set --; printf '%d%s' \"$@\" {{env.X}}", "PATH[$(touch M)]"},
    {"PrintfOperandAfterEmptyWordZsh", "zsh", "printf '%d%s' $a {{env.X}}", "PATH[$(touch M)]"},
    {"PrintfOperandAfterEmptyBraceListZsh", "zsh", "printf '%d%s' {,} {{env.X}}", "PATH[$(touch M)]"},
    // … and moves an operand to the one that is code, or to the command a
    // program runs.
    {"TrapCodeAfterEmptyWordBash", "bash", "trap $a {{env.X}} EXIT", "touch M"},
    {"TrapCodeAfterNoParametersDash", "dash", "set --; trap \"$@\" {{env.X}} EXIT", "touch M"},
    {"AwkProgramAfterEmptyWordBash", "bash", "awk $a {{env.X}} </dev/null", "BEGIN{system(\"touch M\")}"},
    {"RunnerCommandAfterEmptyWordBash", "bash", "timeout $a 5 {{env.X}} M", "touch"},
    {"XargsCommandAfterEmptyOptionValueDash", "dash", "(xargs -d$() 1 sh -c {{env.X}})", "x;touch M"},
    {"XargsCommandAfterEmptyOptionValueKsh", "ksh93", "(xargs -d$() 1 sh -c {{env.X}})", "a[$(touch M)]"},
    {"ShellScriptAfterEmptySubstitutionDash", "dash", "sh $() -c {{env.X}}", "touch M"},
    {"ShellScriptAfterEmptyParametersMksh", "mksh", "sh $*-c {{env.X}}", "touch M"},
    {"ShellScriptAfterEmptyArrayMksh", "mksh", "while sh \"${z[@]}\" -c {{env.X}};do break;done", "touch M"},
    {"SourcedFileAfterEmptySubstitutionZsh", "zsh", "source $() <(echo {{env.X}})", "touch M"},
    {"SourcedFileAfterEmptySubstitutionBash", "bash", ". $() <(echo {{env.X}})", "touch M"},
    // What an expansion leaves in code read again is code: it may be nothing.
    {"EvalAfterEmptyWordBash", "bash", "eval $z {{env.X}}", "touch M"},
    {"EvalAfterQuotedEmptyWordDash", "dash", "eval \"$z\" {{env.X}}", "touch M"},
    {"EvalAfterEmptyWordZsh", "zsh", "if {eval $z \"$(echo $(echo {{env.X}}))\"} i", "touch M"},
    // After "time" a quoted assignment prefixes the command, and "case" opens one.
    {"TimedQuotedAssignmentPrefixBash", "bash", "time c=\"{{env.X}}\" bash -c 'a[c]='", "a[$(touch M)]"},
    {"TimedQuotedAssignmentInHereDocumentBash", "bash", "<<F\n$(time c=\"{{env.X}}\" bash -c 'a[c]=')\nF",
     "a[$(touch M)]"},
    {"TimedCaseTestMksh", "mksh", "time case x in(x)[[ 1 -lt `echo {{env.X}}` ]];esac", "a[$(touch M)]"},
    // A name a command prints is evaluated by arithmetic reading its output.
    {"PrintedNameInArithmeticBash", "bash", "c={{env.X}}; echo $(( $(echo c) ))", "a[$(touch M)]"},
    {"PrintedNameInTestMksh", "mksh", "c=\"{{env.X}}\";p(){ print \"c\";};[ \"`p`\" -lt 1 ]", "a[$(touch M)]"},
    {"PrintedNameInArithmeticBackquotesMksh", "mksh", "function g { c=$1\np(){ print \"c\";};((`p`))};g {{env.X}}",
     "a[$(touch M)]"},
    // Backquotes in arithmetic run a command, a function's call too.
    {"FunctionInArithmeticBackquotesBash", "bash", "c={{env.X}}; p(){ printf %s \"$c\";};((`p`))", "a[$(touch M)]"},
    // dash's eval takes a word that begins with "-" as code.
    {"EvalOfOptionShapedWordDash", "dash", "eval '-{{env.X}}'", "a[$(touch M)]"},
    // mksh reads a name after "#" in arithmetic.
    {"NameAfterHashInSubscriptMksh", "mksh", "c=(\"{{env.X}}\");o ${a[#c]}", "a[$(touch M)]"},
    {"NameAfterHashInCopyMksh", "mksh", "c={{env.X}}; n=\"#c\"; echo $((n))", "a[$(touch M)]"},
    {"NameAfterHashPrintedMksh", "mksh", "c={{env.X}}; echo $(( $(echo \"#c\") ))", "a[$(touch M)]"},
    // A computed word may be an option: "$z-g" is "-g" with z empty.
    {"ComputedOptionWordZsh", "zsh", "zstyle $z-g \"$(echo {{env.X}})\"", "PATH[$(touch M)]"},
    // A value given to a shell started too deep to be read takes the strictest place.
    {"UnreadThirdShellBusybox", "busybox",
     "k={{env.X}} sh -c 'c=$k sh -c '\\''sh -c \"eval \\\"\\$1\\\"\" _ \"$c\"'\\'", "x;touch M"},
    {"UnreadThirdShellDash", "dash",
     "sh -c 'sh -c '\\''sh -c \"eval \\\"\\$1\\\"\" _ \"$1\"'\\'' _ \"$1\"' _ {{env.X}}", "x;touch M"},
    // A function defined in a substitution prints where it is called.
    {"FunctionInArgumentSubstitutionBash", "bash", ": $(p(){ echo {{env.X}};};p | sh)", "touch M"},
    {"FunctionInArgumentBackquotesDash", "dash", ": `p(){ echo {{env.X}};};p | sh`", "touch M"},
    {"FunctionInTestSubstitutionPosh", "posh", "[ $(k={{env.X}};p(){ echo $k;};c=\"$(p)\" bash -c '[[ c -gt 0 ]]')",
     "a[$(touch M)]"},
    {"FunctionInTestSubstitutionYash", "yash", "[ $(k={{env.X}};p(){ echo $k;};c=\"$(p)\" bash -c '[[ c -gt 0 ]]')",
     "a[$(touch M)]"},
    // find writes the names it finds into the code of the shell it runs too.
    {"FoundNameInShellCodeMksh", "mksh", ">{{env.X}} find {{env.X}} -exec sh -c 'for f do {};done' h } \\;",
     "a[$(touch M)]"},
    {"FoundNameInShellCodeYash", "yash", ">{{env.X}} find {{env.X}} -exec sh -c 'for f do {};done' h } \\;",
     "a[$(touch M)]"},
    {"FoundNameInNestedFindBash", "bash",
     ">{{env.X}} find {{env.X}} -prune -exec bash -c 'find \"$1\" -prune -exec echo {} \\;' bash {} \\;", "x;touch M"},
    // What a call puts into the environment reaches the shells its function starts.
    {"CallEnvironmentInBackquotesMksh", "mksh", "o `f(){ sh -c \\\\$c;};c={{env.X}} f`", "touch M"},
    {"CallEnvironmentToShellDash", "dash", "f(){ sh -c '$c';};c={{env.X}} f", "touch M"},
    {"CallEnvironmentThroughTwoFunctionsBash", "bash", "f(){ sh -c '$c';};g(){ f;};c={{env.X}} g", "touch M"},
    {"CopyInEvalFunctionKsh", "ksh93", "eval 'f(){ n=$1;}';f \"{{env.X}}\";echo $((n))", "ZZHIT=1"},
    // What a shell the script starts prints of its environment, or a function
    // of a variable, is the output of the command that starts or calls it.
    {"InnerShellPrintsEnvironmentBash", "bash", "export c={{env.X}}; echo $(( $(sh -c 'printf %s \"$c\"') ))",
     "a[$(touch M)]"},
    {"InnerShellPrintsEnvironmentZsh", "zsh", "export c={{env.X}}; echo $(( $(sh -c 'printf %s \"$c\"') ))",
     "PATH[$(touch M)]"},
    {"InnerShellPrintsEnvironmentDash", "dash", "export c={{env.X}}; n=$(sh -c 'printf %s \"$c\"'); echo $((n))",
     "ZZHIT=1"},
    {"InnerShellPrintsIntoPipeBash", "bash",
     "export c={{env.X}}; bash -c 'echo \"$c\"' | while read n; do echo $((n)); done", "a[$(touch M)]"},
    {"InnerShellsPrintTheirArgumentZsh", "zsh",
     "export c={{env.X}}; echo $(( $(sh -c 'su root -c '\\''printf \"$1\"'\\'' h \"$c\"') ))", "PATH[$(touch M)]"},
    {"InnerShellsPrintTheirArgumentDash", "dash",
     "export c={{env.X}}; echo $(( $(sh -c 'su root -c '\\''printf \"$1\"'\\'' h \"$c\"') ))", "ZZHIT=1"},
    {"FunctionPrintsVariableBash", "bash", "c={{env.X}}; f(){ printf %s \"$c\"; }; n=$(f); echo $((n))",
     "a[$(touch M)]"},
    {"FunctionPrintsVariableMksh", "mksh", "c={{env.X}}; f(){ printf %s \"$c\"; }; n=$(f); echo $((n))",
     "a[$(touch M)]"},
    {"FunctionPrintsVariableZsh", "zsh", "c={{env.X}}; f(){ printf %s \"$c\" }; echo $(( $(f) ))", "PATH[$(touch M)]"},
    {"FunctionPrintsIntoPipeBash", "bash", "c={{env.X}}; f(){ printf %s \"$c\"; }; f | { read -r n; echo $((n)); }",
     "a[$(touch M)]"},
    {"SubshellFunctionPrintsVariableBash", "bash", "c={{env.X}}; f() ( printf %s \"$c\" ); echo $(( $(f) ))",
     "a[$(touch M)]"},
    {"FunctionCallsPrintingFunctionBash", "bash", "c={{env.X}}; g(){ printf %s \"$c\"; }; f(){ g; }; echo $(( $(f) ))",
     "a[$(touch M)]"},
    {"EvalPrintsVariableBash", "bash", "c={{env.X}}; echo $(( $(eval 'printf %s \"$c\"') ))", "a[$(touch M)]"},
    {"TrapPrintsVariableBash", "bash", "c={{env.X}}; echo $(( $(trap 'printf %s \"$c\"' EXIT) ))", "a[$(touch M)]"},
    // An array's list at the start of a function's body is no subshell body.
    {"ArrayListOpensFunctionBodyBash", "bash", "o `f(){ a=()\"$[$1]\";};f {{env.X}}`", "a[$(touch M)]"},
    {"ArrayListOpensFunctionBodyZsh", "zsh", "o `f(){a=()\"$[$1]\"};f {{env.X}}`", "PATH[$(touch M)]"},
    // An alias that opens arithmetic makes a bare name after it evaluated.
    {"AliasOpensArithmeticOverNameBash", "bash", "c={{env.X}}\nshopt -s expand_aliases;alias q='(('\nq c))",
     "a[$(touch M)]"},
    {"AliasOpensArithmeticOverNameMksh", "mksh", "c={{env.X}}\nalias q='(('\nq c))", "a[$(touch M)]"},
    // Input given to a compound command reaches the readers inside it.
    {"LoopReadsRedirectedInputBash", "bash", "while read -r n; do echo $((n)); done <<< {{env.X}}", "a[$(touch M)]"},
    {"LoopReadsHereDocumentMksh", "mksh", "while read -r n; do echo $((n)); done <<E\n{{env.X}}\nE", "a[$(touch M)]"},
    {"LoopReadsProcessSubstitutionBash", "bash", "while read -r n; do echo $((n)); done < <(echo {{env.X}})",
     "a[$(touch M)]"},
    {"BranchReadsRedirectedInputZsh", "zsh", "if read -r n; then echo $((n)); fi <<< {{env.X}}", "PATH[$(touch M)]"},
    {"SubshellReadsRedirectedInputBash", "bash", "( read -r n; echo $((n)) ) <<< {{env.X}}", "a[$(touch M)]"},
    {"CaseReadsRedirectedInputBash", "bash", "case x in x) read -r n; echo $((n));; esac <<< {{env.X}}",
     "a[$(touch M)]"},
    // "$_" is the last word of the command before.
    {"LastWordBash", "bash", ": {{env.X}}; echo $(( $_ ))", "a[$(touch M)]"},
    {"LastWordZsh", "zsh", ": {{env.X}}; echo $(( $_ ))", "PATH[$(touch M)]"},
    // Expansions that take a variable's text for another name, or read it again.
    {"IndirectParameterBash", "bash", "set -- {{env.X}}; i=1; echo $(( $(echo \"${!i}\") ))", "a[$(touch M)]"},
    {"PromptExpansionOfParameterBash", "bash", "set -- {{env.X}}; n='$1'; echo \"${n@P}\" | sh", "touch M"},
    {"NamedByFlagZsh", "zsh", "set -- {{env.X}}; n=1; print -r -- ${(P)n} | sh", "touch M"},
    {"ExpandedAgainByFlagZsh", "zsh", "c={{env.X}}; n='$c'; print -r -- ${(e)n} | sh", "touch M"},
    // A subshell run as a coprocess, and substitutions whose "}" a quote follows.
    {"CoprocessSubshellBash", "bash", "coproc (echo {{env.X}}); read -r x <&\"${COPROC[0]}\"; eval \"$x\"", "touch M"},
    {"QuotedValueSubstitutionMksh", "mksh", "c={{env.X}}; echo \"${|REPLY=$c;}\" | sh", "touch M"},
    {"QuotedFunctionSubstitutionKsh", "ksh93", "c={{env.X}}; echo \"${ echo \"$c\";}\" | sh", "touch M"},
    // After "exec > >(sh)" every later command writes into that shell.
    {"ExecOutputIntoShellBash", "bash",
     "exec > >(sh)\necho {{env.X}}\nexec >&-\nfor i in 1 2 3 4 5; do [ -e M ] && break; sleep 0.2; done", "touch M"},
    {"ExecOutputIntoShellZsh", "zsh",
     "c={{env.X}}\nexec > >(sh)\n(trap 'print -r -- \"$c\"' EXIT; true)\nexec >&-\nsleep 1", "touch M"},
    // Quotes inside a name written in arithmetic are removed before it is read.
    {"QuotesInsideArithmeticNameMksh", "mksh", "[ $(getopts x: o -x{{env.X}}\no ${s:OPT''ARG})", "a[$(touch M)]"},
    {"AliasPrintsVariableBash", "bash",
     "shopt -s expand_aliases; c={{env.X}}; alias p='printf %s \"$c\"'\necho $(( $(p) ))", "a[$(touch M)]"},
};

INSTANTIATE_TEST_SUITE_P(Mended, FlowShellFoundForms, ::testing::ValuesIn(mended), formName);

}  // namespace
}  // namespace zivuzove::shelldiff

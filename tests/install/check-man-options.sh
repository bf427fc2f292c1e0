#!/usr/bin/env bash
# Each program's manual page documents every command and option its --help
# shows, and no other: the two lists are taken apart automatically (the
# usage text as the program prints it, the page's roff source) and compared.
#   check-man-options.sh BIN_DIR MAN_DIR PROGRAM...
# A command is the program's name and the lower-case words after it (map
# del, class import) in a line of the usage's command list or in a tagged
# paragraph of the page; an option is a word that starts with - or -- and
# a letter, outside the page's EXAMPLES.
set -euo pipefail
bin=$1 man=$2
shift 2
failures=0

# Options anywhere in the text on standard input.
options() {
  grep -oE '(^|[^[:alnum:]-])--?[[:alpha:]][[:alpha:]-]*' | sed -E 's/^[^-]+//' | sort -u
}

# The commands of the usage on standard input: its indented lines that
# start with the program's name, up to the first run of two blanks (where
# the explanation begins).
help_commands() {
  awk -v program="$1" '
    $0 ~ "^[[:space:]]+" program "( |$)" {
      line = $0
      sub(/^[[:space:]]+/, "", line)
      sub(/  .*/, "", line)
      n = split(line, words, " ")
      command = program
      for (i = 2; i <= n && words[i] ~ /^[a-z]+$/; ++i) command = command " " words[i]
      if (i > 2) print command
    }' | sort -u
}

# The page's roff with its escapes for minus, apostrophe and backslash
# written plainly.
plain_roff() {
  sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\e/\\/g' "$1"
}

# The commands of a page: the bold words of each .TP paragraph's tag (the
# font macros alternate bold with another font: .BI, .BR bold first, .IB,
# .RB second).
man_commands() {
  awk -v program="$1" '
    function bold_text(line,    macro, rest, args, n, i, text, first_bold, c, quoted, arg) {
      macro = line
      sub(/[[:space:]].*/, "", macro)
      rest = substr(line, length(macro) + 1)
      if (macro !~ /^\.(B|BI|BR|IB|RB)$/) return ""
      n = 0; arg = ""; quoted = 0; started = 0
      for (i = 1; i <= length(rest); ++i) {
        c = substr(rest, i, 1)
        if (c == "\"") { quoted = !quoted; started = 1; continue }
        if (c ~ /[[:space:]]/ && !quoted) {
          if (started) { args[++n] = arg; arg = ""; started = 0 }
          continue
        }
        arg = arg c; started = 1
      }
      if (started) args[++n] = arg
      if (macro == ".B") {
        text = ""
        for (i = 1; i <= n; ++i) text = text (i > 1 ? " " : "") args[i]
        sub(/\\f[IRP].*/, "", text)
        return text
      }
      first_bold = macro ~ /^\.B/ ? 1 : 0
      text = ""
      for (i = 1; i <= n; ++i)
        if ((i % 2 == 1) == first_bold) text = text " " args[i]
      return text
    }
    after_tp {
      after_tp = 0
      text = bold_text($0)
      n = split(text, words, " ")
      if (words[1] != program) next
      command = program
      for (i = 2; i <= n && words[i] ~ /^[a-z]+$/; ++i) command = command " " words[i]
      if (i > 2) print command
    }
    /^\.TP/ { after_tp = 1 }' | sort -u
}

# The lines of the page outside its EXAMPLES section, with the font
# escapes taken out.
man_text() {
  awk '/^\.SH/ { examples = ($2 == "EXAMPLES") } !examples' | sed -E 's/\\f[BIRP]//g'
}

compare() { # program, what, help list, page list
  local only_help only_page
  only_help=$(comm -23 <(printf '%s\n' "$3") <(printf '%s\n' "$4") | sed '/^$/d')
  only_page=$(comm -13 <(printf '%s\n' "$3") <(printf '%s\n' "$4") | sed '/^$/d')
  if [[ -n $only_help ]]; then
    echo "FAIL: $1 --help shows $2 its manual page lacks:" $only_help
    failures=$((failures + 1))
  fi
  if [[ -n $only_page ]]; then
    echo "FAIL: $1's manual page has $2 its --help does not show:" $only_page
    failures=$((failures + 1))
  fi
}

for program in "$@"; do
  page=$(ls "$man/$program".[1-8])
  help=$("$bin/$program" --help)
  roff=$(plain_roff "$page")
  help_options=$(options <<<"$help")
  page_options=$(man_text <<<"$roff" | options)
  [[ -n $help_options ]] || { echo "FAIL: $program --help shows no option"; failures=$((failures + 1)); }
  compare "$program" options "$help_options" "$page_options"
  compare "$program" commands "$(help_commands "$program" <<<"$help")" \
    "$(man_commands "$program" <<<"$roff")"
  echo "$program: $(wc -w <<<"$help_options") options, $(help_commands "$program" <<<"$help" | wc -l) commands"
done
[[ $failures -eq 0 ]] && echo "man pages: every command and option of --help, and no other"
[[ $failures -eq 0 ]]

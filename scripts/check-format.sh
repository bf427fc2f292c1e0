#!/usr/bin/env bash
# The sources keep the repository's .clang-format. Fails, naming each file
# that differs (and what clang-format would change in it), when one does.
# The files are those git tracks; in a copy of the tree without its git
# history, every C++ source and header under the project's folders.
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2
format=$(command -v clang-format || command -v clang-format-14) || {
  echo "clang-format is not installed (Debian package clang-format)" >&2
  exit 1
}
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path ./build -prune -o -path './build-*' -prune -o \
    -path ./scratch -prune -o \( -name '*.cpp' -o -name '*.h' \) -type f -print | sort)
fi
[ "${#files[@]}" -gt 0 ] || { echo "no sources found under $root" >&2; exit 2; }
bad=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue  # tracked but deleted in the working tree
  "$format" --dry-run -Werror "$file" >/dev/null 2>&1 || bad+=("$file")
done
if [ "${#bad[@]}" -gt 0 ]; then
  printf 'these files differ from .clang-format (run: clang-format -i FILE):\n'
  for file in "${bad[@]}"; do
    printf '  %s\n' "$file"
    "$format" --dry-run "$file" 2>&1 | head -n 12 | sed 's/^/    /'
  done
  exit 1
fi
echo "sources: ${#files[@]} files as .clang-format has them"

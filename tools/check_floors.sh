#!/usr/bin/env bash
# Each module stands on a floor and uses only modules on floors below it, so the code reads one
# way down: the native modules by their includes, the page's folders by their imports. A new
# folder gets its floor here. Prints every include or import that climbs; exits 1 if any does.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0

declare -A native=(
  [core]=0
  [platform]=1 [rename_records]=1
  [logging]=2 [path_map]=2 [naming]=2 [plex_auth]=2 [discovery]=2
  [settings]=3 [subtitle]=3 [plex_api]=3
  [video_rename]=4
  [diagnostics]=5
  [commands]=6
  [app]=7
)
for folder in "$root"/src/*/; do
  module=$(basename "$folder")
  [[ -v native[$module] ]] || { echo "src/$module has no floor in tools/check_floors.sh"; status=1; }
done
# One grep for every include: "src/<module>/<file>:<included path>".
while IFS= read -r line; do
  rel=${line#"$root/src/"}
  file=${rel%%:*}
  module=${file%%/*}
  included=${line#*\"}
  included=${included%%\"*}
  target=${included%%/*}
  [[ $included == */* && $target != "$module" && -v native[$module] ]] || continue
  if [[ ! -v native[$target] ]] || (( native[$target] >= native[$module] )); then
    echo "src/$file includes \"$included\", which is not below $module"; status=1
  fi
done < <(grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]*/' "$root/src" \
           --include='*.h' --include='*.cpp' --include='*.in')

# The page: main.tsx at the root starts it; test/ holds what only tests use.
declare -A page=([base]=0 [naming]=1 [kit]=1 [screens]=2 [settings]=3 [preview]=3 [app]=4)
src="$root/page/src"
for folder in "$src"/*/; do
  name=$(basename "$folder")
  [[ $name == test || -v page[$name] ]] || { echo "page/src/$name has no floor in tools/check_floors.sh"; status=1; }
done
# "folder/dir/name" joined with a relative import, "." and ".." resolved, into $resolved.
resolve() {
  local -a parts=() out=()
  IFS=/ read -ra parts <<<"$1/$2"
  for part in "${parts[@]}"; do
    case $part in
      '' | .) ;;
      ..) ((${#out[@]})) && unset 'out[-1]' || out+=("..") ;;
      *) out+=("$part") ;;
    esac
  done
  local IFS=/
  resolved="${out[*]}"
}
while IFS= read -r line; do
  rel=${line#"$src/"}
  file=${rel%%:*}
  imported=${line#*:}
  imported=${imported#*[\"\']}
  imported=${imported%[\"\']}
  [[ $file == */* ]] || continue
  folder=${file%%/*}
  [[ $folder == test || ! -v page[$folder] ]] && continue
  dir=${file%/*}
  resolve "$dir" "$imported"
  target=$resolved
  into=${target%%/*}
  [[ $target == */* ]] || into=""
  [[ $into == "$folder" ]] && continue
  if [[ $into == test ]]; then
    [[ $file == *.test.ts || $file == *.test.tsx || $file == *.bench.ts ]] && continue
  elif [[ -n $into && -v page[$into] ]] && (( page[$into] < page[$folder] )); then
    continue
  fi
  echo "page/src/$file imports \"$imported\", which is not below $folder"; status=1
done < <(grep -rHoE "(from|import)[[:space:]]*\(?[[:space:]]*[\"']\.[^\"']*[\"']" "$src" \
           --include='*.ts' --include='*.tsx')
exit $status

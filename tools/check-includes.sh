#!/usr/bin/env bash
# The include rules of the layers (docs/architecture.md): a unit includes its own layer and the
# layers below it, never one above. Prints every include that breaks a rule and exits 1 if any.
# The libraries hold to the same rules: each folder under src/ with sources is one library,
# orbu_<folder name>, built from its own files alone, and what its rule lets it include is
# exactly the folders of the libraries it links (directly or through them) and itself.
#   tools/check-includes.sh [ROOT]     check the tree at ROOT (default: this checkout)
#   tools/check-includes.sh --self-test
set -euo pipefail

# Folder (longest match wins) and what its files may include with #include "...": a folder and
# all below it, "folder/." for the files directly in it, or a single header. An include without
# a folder names a file beside the includer. The benchmark drives the whole program, as tests do.
RULES=(
    "src/core|core"
    "src/platform|core platform/."
    "src/platform/ui|core platform/. platform/ui"
    "src/platform/net|core platform/. platform/net"
    "src/settings|core platform/. settings"
    "src/detect|core platform/. platform/net detect"
    "src/components|core platform/. platform/ui components"
    "src/dialogs|core platform/. platform/ui settings dialogs"
    "src/app|core platform settings detect components dialogs app"
    "tools|core platform/Win.h"
    "tools/bench|*"
    "fuzz|core"
    "tests|*"
)

# Only the one platform header reaches the Windows headers that must come in this order.
ORDERED_SYSTEM='windows.h|winsock2.h|ws2tcpip.h'
PLATFORM_HEADER='src/platform/Win.h'

rule_for() {   # prints the allowed list of the longest folder that holds $1, or nothing
    local file=$1 best='' allowed='' entry folder
    for entry in "${RULES[@]}"; do
        folder=${entry%%|*}
        if [[ $file == "$folder"/* && ${#folder} -gt ${#best} ]]; then
            best=$folder
            allowed=${entry#*|}
        fi
    done
    [[ -n $best ]] && printf '%s\n' "$allowed"
    return 0
}

allows() {   # allows "<allowed list>" <included path>
    local item items
    read -ra items <<< "$1"   # no word of the list is taken as a file pattern
    for item in "${items[@]}"; do
        [[ $item == '*' || $2 == "$item" || $2 == "$item"/* ]] && return 0
        [[ $item == */. && $2 == "${item%.}"* && ${2#"${item%.}"} != */* ]] && return 0
    done
    return 1
}

check_tree() {
    local root=$1 failures=0 file allowed line number text path
    cd "$root"
    while IFS= read -r file; do
        allowed=$(rule_for "$file")
        if [[ -z $allowed ]]; then
            echo "$file: in no layer; give its folder a rule in tools/check-includes.sh"
            failures=$((failures + 1))
            continue
        fi
        while IFS= read -r line; do
            number=${line%%:*}
            text=${line#*:}
            if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
                path=${BASH_REMATCH[1]}
                [[ $path == */* ]] || continue
                if ! allows "$allowed" "$path"; then
                    echo "$file:$number: may not include \"$path\" (allowed: $allowed)"
                    failures=$((failures + 1))
                fi
            elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
                path=${BASH_REMATCH[1]}
                if [[ $file == src/core/* && $path == *.h ]]; then
                    echo "$file:$number: the core includes no system header <$path>, only the C++ library"
                    failures=$((failures + 1))
                elif [[ $file != "$PLATFORM_HEADER" && $path =~ ^($ORDERED_SYSTEM)$ ]]; then
                    echo "$file:$number: <$path> comes only through \"platform/Win.h\""
                    failures=$((failures + 1))
                fi
            fi
        done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)
    done < <(find src tools tests fuzz -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.rc' -o -name '*.in' \) \
                 -not -path 'tests/googletest/*' 2>/dev/null | sort)
    check_libraries || failures=$((failures + $?))
    if ((failures > 0)); then
        echo "include rules: $failures violation(s)"
        return 1
    fi
    return 0
}

cmake_words() {   # cmake_words FILE COMMAND: the words inside each COMMAND(...) of FILE, one a line
    tr '\n' ' ' < "$1" | grep -o "$2([^)]*)" | sed -E "s/^$2\(//; s/\)\$//" | tr -s ' \t' '\n\n' | grep -v '^$' || true
}

check_libraries() {   # in the tree's root; returns the number of breaks (at most 100)
    local failures=0 dir lib word cmake
    local -A folder_of=() links_of=()
    while IFS= read -r dir; do
        dir=${dir#src/}
        cmake=src/$dir/CMakeLists.txt
        lib=orbu_${dir##*/}
        if [[ ! -f $cmake ]] || ! cmake_words "$cmake" add_library | grep -qx "$lib"; then
            echo "src/$dir: its sources are no library $lib of its own (src/$dir/CMakeLists.txt)"
            failures=$((failures + 1))
            continue
        fi
        folder_of[$lib]=$dir
        for word in $(cmake_words "$cmake" add_library); do
            if [[ $word == */* ]]; then
                echo "$cmake: $lib is built from $word, outside its folder"
                failures=$((failures + 1))
            fi
        done
        links_of[$lib]=$(cmake_words "$cmake" target_link_libraries | grep '^orbu_' | grep -vx "$lib" | tr '\n' ' ')
    done < <(find src -type f -name '*.cpp' -printf '%h\n' 2>/dev/null | sort -u)

    local linked allowed item folder todo next
    for lib in $(printf '%s\n' "${!folder_of[@]}" | sort); do
        # The folders the library reaches through its links, and its own.
        local -A seen=([$lib]=1)
        todo=${links_of[$lib]}
        while [[ -n ${todo// /} ]]; do
            next=''
            for word in $todo; do
                [[ -n ${seen[$word]:-} ]] && continue
                seen[$word]=1
                next+=" ${links_of[$word]:-}"
            done
            todo=$next
        done
        linked=$(for word in "${!seen[@]}"; do printf '%s\n' "${folder_of[$word]:-?$word}"; done | sort -u | tr '\n' ' ')
        unset seen
        # The library folders the include rule of its folder lets its files include.
        allowed=$(for item in $(rule_for "src/${folder_of[$lib]}/x.cpp"); do
                      for folder in "${folder_of[@]}"; do
                          if [[ $item == */. ]]; then
                              [[ $folder == "${item%/.}" ]] && printf '%s\n' "$folder"
                          elif [[ $item == '*' || $folder == "$item" || $folder == "$item"/* ]]; then
                              printf '%s\n' "$folder"
                          fi
                      done
                  done | sort -u | tr '\n' ' ')
        if [[ $linked != "$allowed" ]]; then
            echo "src/${folder_of[$lib]}/CMakeLists.txt: $lib links to the folders ${linked% }, its include rule allows ${allowed% }"
            failures=$((failures + 1))
        fi
    done
    return $((failures > 100 ? 100 : failures))
}

self_test() {
    local dir out status=0
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' RETURN
    mkdir -p "$dir"/src/{core,platform/ui,platform/net,settings,detect,components,dialogs,app,misc} "$dir"/tools "$dir"/tests "$dir"/fuzz
    # Allowed: each layer downwards, local files, the platform header, the C++ library.
    printf '#include "core/A.h"\n#include <string>\n' > "$dir/src/core/A.cpp"
    printf '#include "platform/Win.h"\n#include <windows.h>\n' > "$dir/src/platform/Win.h"
    printf '#include "core/A.h"\n#include "platform/Win.h"\n#include "platform/ui/B.h"\n#include <commctrl.h>\n' > "$dir/src/platform/ui/B.cpp"
    printf '#include "platform/SystemError.h"\n' > "$dir/src/platform/net/Base.cpp"
    printf '#include "platform/SystemError.h"\n' > "$dir/src/platform/SystemError.cpp"
    printf '#include "components/C.h"\n#include "platform/ui/B.h"\n' > "$dir/src/components/C.cpp"
    printf '#include "settings/S.h"\n#include "platform/SystemError.h"\n' > "$dir/src/settings/S.cpp"
    printf '#include "dialogs/D.h"\n#include "settings/S.h"\n#include "platform/ui/B.h"\n' > "$dir/src/dialogs/D.cpp"
    printf '#include "app/M.h"\n#include "detect/G.h"\n#include "dialogs/D.h"\n#include "Local.h"\n' > "$dir/src/app/M.cpp"
    printf '#include "app/M.h"\n#include "core/A.h"\n' > "$dir/tests/T.cpp"
    # Each breaks one rule, on the line named.
    printf '#include <string>\n#include "platform/Win.h"\n' > "$dir/src/core/Up.cpp"
    printf '  #  include <winsock2.h>\n' > "$dir/src/core/Sys.h"
    printf '#include "platform/net/N.h"\n' > "$dir/src/platform/ui/Sibling.cpp"
    printf '#include "settings/S.h"\n' > "$dir/src/platform/net/Up.cpp"
    printf '#include "components/C.h"\n' > "$dir/src/detect/Peer.cpp"
    printf '#include "core/A.h"\n#include "app/MainForm.h"\n' > "$dir/src/dialogs/Up.cpp"
    printf '#include "dialogs/D.h"\n' > "$dir/src/components/Up.h"
    printf '#include <windows.h>\n' > "$dir/src/app/Direct.cpp"
    printf '#include "detect/G.h"\n' > "$dir/tools/Tool.cpp"
    printf '#include <ws2tcpip.h>\n' > "$dir/tests/Direct.cpp"
    printf '#include "core/A.h"\n' > "$dir/src/misc/X.cpp"
    printf '#include "platform/ui/B.h"\n' > "$dir/src/settings/Ui.cpp"
    printf '#include "components/C.h"\n' > "$dir/src/dialogs/Peer.cpp"
    # The libraries: each folder its own, linking what its rule allows; three break the rules.
    local folder links
    for folder in core platform platform/ui platform/net settings detect components dialogs app; do
        case $folder in
            core) links='' ;;
            platform) links='orbu_core' ;;
            platform/ui | platform/net) links='orbu_platform' ;;
            settings) links='orbu_platform\n  orbu_ui' ;;   # more than its rule allows
            detect) links='orbu_net' ;;
            components) links='orbu_ui version' ;;
            dialogs) links='orbu_ui orbu_settings' ;;
            app) links='orbu_core orbu_platform orbu_ui orbu_net orbu_settings orbu_detect orbu_components orbu_dialogs' ;;
        esac
        printf 'add_library(orbu_%s STATIC\n  X.cpp\n)\ntarget_link_libraries(orbu_%s PUBLIC %b)\n' \
            "${folder##*/}" "${folder##*/}" "$links" > "$dir/src/$folder/CMakeLists.txt"
    done
    printf 'add_library(orbu_dialogs STATIC D.cpp ${CMAKE_SOURCE_DIR}/src/app/M.cpp)\n' > "$dir/src/dialogs/CMakeLists.txt"
    printf 'target_link_libraries(orbu_dialogs PUBLIC orbu_ui orbu_settings)\n' >> "$dir/src/dialogs/CMakeLists.txt"
    printf '#include "FuzzCheck.h"\n#include "core/A.h"\n#include "platform/Win.h"\n' > "$dir/fuzz/FuzzA.cpp"
    local expected=(
        'fuzz/FuzzA.cpp:3:'
        'src/app/Direct.cpp:1:'
        'src/components/Up.h:1:'
        'src/core/Sys.h:1:'
        'src/core/Up.cpp:2:'
        'src/detect/Peer.cpp:1:'
        'src/dialogs/Peer.cpp:1:'
        'src/dialogs/Up.cpp:2:'
        'src/misc/X.cpp:'
        'src/platform/net/Up.cpp:1:'
        'src/platform/ui/Sibling.cpp:1:'
        'src/settings/Ui.cpp:1:'
        'tests/Direct.cpp:1:'
        'tools/Tool.cpp:1:'
        'src/dialogs/CMakeLists.txt:'
        'src/misc:'
        'src/settings/CMakeLists.txt:'
    )
    out=$( (check_tree "$dir") ) || status=$?
    local got want
    got=$(printf '%s\n' "$out" | grep -v '^include rules:' | sed -E 's/^([^:]+:([0-9]+:)?).*/\1/')
    want=$(printf '%s\n' "${expected[@]}")
    if [[ $status -ne 1 || $got != "$want" ]]; then
        echo "self-test failed (status $status)"
        diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") || true
        return 1
    fi
    echo "self-test passed: ${#expected[@]} violations found, nothing else"
}

if [[ ${1:-} == --self-test ]]; then
    self_test
else
    check_tree "${1:-$(cd "$(dirname "$0")/.." && pwd)}"
fi

#!/bin/sh
# The demo: the client connected to undra-server over a small demo folder on
# 127.0.0.1.
#
# Installs and builds what is missing, makes a fresh demo folder in
# build/demo/folder (nested folders, text files, a program-looking file, an
# archive, a folder of 600 entries), starts undra-server over it with a fresh
# token on a free port, and starts the client with a private home whose
# settings already hold the address and token, so it opens straight on the
# server's root. Closing the window stops the server.
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'TXT'
No display here (DISPLAY is not set), so the client's window cannot open.
Run the demo under a virtual X server instead, for example:

    Xvfb :99 -screen 0 1280x1024x24 &
    DISPLAY=:99 scripts/demo.sh

(Xvfb comes with scripts/install-deps.sh; look at the window with
`import -window root shot.png` or a VNC viewer on that display.)
TXT
    exit 1
fi

scripts/install-deps.sh
if [ ! -x build/undra-provodnik ] || [ ! -x build/undra-server ]; then
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j "$(nproc)" --target undra-provodnik undra-server

demo="$top/build/demo"
rm -rf "$demo"
mkdir -p "$demo"
folder="$demo/folder"

# A one-file zip archive with the entry stored, written by hand so that the
# demo needs no zip tool: the CRC-32 is the one gzip puts in its trailer,
# and flag 0x800 marks the entry name as UTF-8.
le16() { printf "$(printf '\\%03o\\%03o' $(($1 & 255)) $(($1 >> 8 & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $(($1 >> 16 & 65535)); }
make_zip() {  # archive, entry name, file
    size=$(wc -c <"$3")
    namelen=$(printf '%s' "$2" | wc -c)
    crc=$(mktemp)
    gzip -c "$3" | tail -c 8 | head -c 4 >"$crc"
    {
        printf 'PK\003\004'; le16 20; le16 2048; le16 0; le16 0; le16 33
        cat "$crc"; le32 "$size"; le32 "$size"; le16 "$namelen"; le16 0
        printf '%s' "$2"; cat "$3"
        printf 'PK\001\002'; le16 20; le16 20; le16 2048; le16 0; le16 0; le16 33
        cat "$crc"; le32 "$size"; le32 "$size"; le16 "$namelen"; le16 0; le16 0
        le16 0; le16 0; le32 0; le32 0
        printf '%s' "$2"
        printf 'PK\005\006'; le16 0; le16 0; le16 1; le16 1
        le32 $((46 + namelen)); le32 $((30 + namelen + size)); le16 0
    } >"$1"
    rm -f "$crc"
}

# --- the demo folder --------------------------------------------------------
mkdir -p "$folder/Документы/Отчёты/2026" "$folder/Фото" \
         "$folder/Проекты/undra/src" "$folder/Много"
printf 'Проводник Ундры: демонстрационная папка.\nФайлы можно открыть, скачать, переименовать и удалить.\n' \
    > "$folder/прочти меня.txt"
printf '# Заметки\n\n- проверить диск\n- обновить ядро\n' > "$folder/Документы/заметки.md"
printf 'Квартальный отчёт\nВыручка: 1 000 000\n' > "$folder/Документы/Отчёты/2026/отчёт-1.txt"
printf 'server {\n    listen 80;\n    root /var/www;\n}\n' > "$folder/Проекты/undra/nginx.conf"
printf '#include <stdio.h>\n\nint main(void) { puts("привет"); return 0; }\n' \
    > "$folder/Проекты/undra/src/main.c"
printf '#!/bin/sh\necho "установка…"\n' > "$folder/установить.sh"
chmod +x "$folder/установить.sh"
head -c 3000 /dev/urandom > "$folder/Фото/снимок.jpg"
tar -czf "$folder/архив проекта.tar.gz" -C "$folder" Проекты
make_zip "$folder/Документы/заметки.zip" "заметки.md" "$folder/Документы/заметки.md"
i=1
while [ $i -le 600 ]; do
    printf 'запись %d\n' $i > "$folder/Много/файл-$(printf '%03d' $i).txt"
    i=$((i + 1))
done

# --- the server, with a fresh token on a free port ----------------------------
umask 077
token=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
printf '%s\n' "$token" > "$demo/admin-token.txt"
build/undra-server --root "$folder" --listen 127.0.0.1:0 \
    --port-file "$demo/port" --token-file "$demo/admin-token.txt" 2>"$demo/server.log" &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null || true' EXIT
trap 'exit 1' INT TERM
i=0
while [ ! -s "$demo/port" ]; do
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$server_pid" 2>/dev/null; then
        echo "undra-server did not start:" >&2
        cat "$demo/server.log" >&2
        exit 1
    fi
    sleep 0.1
done
port=$(cat "$demo/port")

# --- the client, already connected -------------------------------------------
home="$demo/home"
mkdir -p -m 700 "$home/.undra-проводник"
printf 'адрес=http://127.0.0.1:%s\nтокен=%s\n' "$port" "$token" \
    > "$home/.undra-проводник/настройки.txt"
echo "undra-server: http://127.0.0.1:$port over $folder" >&2
# After "Выйти" the client asks for the address and token again: say where
# the token is (the file, not the token itself, so it stays off the screen
# log and out of the terminal's scrollback).
echo "address: http://127.0.0.1:$port" >&2
echo "token:   in $demo/admin-token.txt (cat it to log in again after \"Выйти\")" >&2
HOME="$home" build/undra-provodnik

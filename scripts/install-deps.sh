#!/usr/bin/env bash
# Installs every Debian 12 package Quorell needs to build, run and test.
# Only what is missing is installed; `apt-get update` runs first when needed.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake pkg-config clang-format
  # libraries
  libwxgtk3.2-dev libqrencode-dev libpng-dev zlib1g-dev libdeflate-dev
  # the password fields' GtkEntry (keeping them off the PRIMARY selection)
  libgtk-3-dev
  # the clipboard asks the X server who owns it
  libx11-xcb-dev
  libmagick++-6.q16-dev libmagickwand-6.q16-dev
  libssl-dev libcrypto++-dev
  # label sheets: the vector PDF, and the decoder that reads each label back
  libcairo2-dev libzxing-dev
  # the caption font file checked before ImageMagick draws with it
  libfreetype-dev
  # label sheets read back from the finished PDF as a viewer renders it
  libpoppler-cpp-dev
  # label products: the database of glabels-data, read with libxml2
  glabels-data libxml2-dev
  libboost-filesystem-dev libboost-random-dev
  # caption font, copied beside the executable by the build
  fonts-inconsolata
  # tests and their independent witnesses
  libgtest-dev libgmock-dev zbar-tools openssl xvfb xauth imagemagick
  # the envelopes opened as devices open them: wolfSSL, Bouncy Castle on
  # Java, NSS's cmsutil
  libwolfssl-dev libbcprov-java libbcpkix-java default-jdk-headless libnss3-tools
  # a session bus of their own for the window tests, as a desktop has
  dbus
  # printed pages: the PDF that GTK's file printer writes, read back
  poppler-utils
  # the PRIMARY selection read as another program does, also the moment it
  # changes owner (a small watcher on XFixes)
  xclip libx11-dev libxfixes-dev
  # the clipboard on Wayland: a headless compositor, the witness, the keys
  sway wl-clipboard wtype
  # a clipboard manager watching the copies, with the image plugin it
  # recommends (which makes it keep pictures)
  copyq copyq-plugins
  # the window's text contrast measured again under a dark theme
  gnome-themes-extra
  # the window read over the accessibility bus, as a screen reader does
  python3-pyatspi at-spi2-core
  # make run without a display: finding the window on the virtual one
  x11-utils
  # benchmarks and fuzzing (qrencode is also the witness of png's file size)
  libbenchmark-dev hyperfine qrencode clang
  # the window benchmark types into the real window
  xdotool
  # the sheet benchmark: two cores (taskset), memory (time), the
  # administrator's script it is measured against (img2pdf), a terminal for
  # the progress line's test (script)
  util-linux time img2pdf bsdutils
  # libFuzzer and the sanitizer runtimes for clang (only recommended by clang)
  libclang-rt-14-dev
  # translations: extracting, compiling and checking the catalogs; the
  # toolkit's own catalogs
  gettext wx3.2-i18n
  # the check that every text the window shows is marked for translation
  python3
  # the Debian package (dpkg-shlibdeps finds its run-time dependencies),
  # Debian's checker of it and of the programs' hardening
  dpkg-dev file lintian devscripts
  # a window manager for the window's start under one
  openbox
  # install checks: desktop entry, AppStream data, manual pages, the scalable
  # icon, and strace and pgrep watching the installed programs
  desktop-file-utils appstream man-db groff-base librsvg2-bin strace procps
  # the shells whose completions quorell-cli installs, and the terminal tests
  zsh fish bsdutils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

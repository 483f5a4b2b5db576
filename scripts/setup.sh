#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing vantrel needs.
set -euo pipefail
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
  cmake ninja-build g++ make pkg-config ca-certificates \
  libcurl4-openssl-dev libssl-dev openssl zlib1g-dev libminizip-dev libisal-dev \
  libprotobuf-dev protobuf-compiler nlohmann-json3-dev libre2-dev \
  libsqlite3-dev libfmt-dev \
  libgtest-dev libgmock-dev libcpp-httplib-dev

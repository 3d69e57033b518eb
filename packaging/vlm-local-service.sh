#!/bin/sh
# The local account and catalogue service, with the demo data and development signing key
# that this package installs beside it.
exec /usr/lib/vlm-local-service/vlm-local-service \
    --demo /usr/share/vlm-local-service/demo \
    --signing-key /usr/share/vlm-local-service/dev-signing-key.txt "$@"

# Sourced first by every measuring script: the script starts itself again in a
# network namespace of its own with only loopback up (tools/private_net.sh), so
# nothing it measures can send beyond this machine. Where no namespace can be
# made, a script that starts the game adapters says why and skips itself.
if [ -z "${FRAGDECK_PRIVATE_NET:-}" ] && [ -z "${FRAGDECK_NO_PRIVATE_NET:-}" ]; then
    exec "$(dirname "${BASH_SOURCE[0]}")/../tools/private_net.sh" bash "$0" "$@"
fi

# Ends the script, successfully, where it would start an adapter in the open.
skip_adapters_without_private_net() {
    if [ -n "${FRAGDECK_NO_PRIVATE_NET:-}" ]; then
        echo "$(basename "$0"): skipped, no private network namespace ($FRAGDECK_NO_PRIVATE_NET)"
        exit 0
    fi
}

#!/bin/sh
# Plays the online-video helper's part for NimboWebPlayerProcessTest: a load
# asks whether the page may go to the embed address; an allowed navigation
# plays (and the person presses on it), a refused one fails as cancelled; a
# pause makes the helper crash.
echo "$*" >&2
while IFS= read -r line; do
    case $line in
    *'"type":"load"'*)
        echo '{"type":"navigation","id":7,"url":"https://www.example.com/embed/clip","mainFrame":true,"linkClicked":false}' ;;
    *'"allow":true'*)
        echo '{"type":"url","url":"https://www.example.com/embed/clip"}'
        echo '{"type":"playback","mainFrame":true,"body":true}'
        echo '{"type":"pressed"}' ;;
    *'"allow":false'*)
        echo 'not a message'
        echo '{"type":"failed","domain":"network","code":-3,"cancelled":true}' ;;
    *'"type":"pause"'*)
        exit 3 ;;
    esac
done

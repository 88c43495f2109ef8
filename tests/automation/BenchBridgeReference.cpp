// The yardstick of the bridge's start: a Qt Core program that parses one
// JSON document from its argument and prints it.
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char **argv)
{
    const QJsonDocument document = QJsonDocument::fromJson(argc > 1 ? QByteArray(argv[1]) : QByteArray("{}"));
    std::printf("%s\n", QJsonDocument(document.object()).toJson(QJsonDocument::Compact).constData());
    return document.isObject() ? 0 : 1;
}

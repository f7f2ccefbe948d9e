#pragma once
// One line per property of a screen's state object instead of five:
//
//     class ContactsState : public QObject {
//         Q_OBJECT
//         VANTREL_PROPERTY(QString, phone, setPhone)
//         VANTREL_PROPERTY(bool, busy, setBusy, true)
//     ...
//
// gives each a Q_PROPERTY with a getter, a setter that emits the change signal only when
// the value changes, the signal `<name>Changed()` and the member `_<name>`, which starts
// from the optional last argument (else value-initialised). moc expands the
// macro, so QML binds to these properties like to hand-written ones. The macro leaves the
// class in its private section.

#include <QObject>

#define VANTREL_PROPERTY(Type, name, setter, ...)                     \
    Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed) \
                                                                      \
public:                                                               \
    Type name() const {                                               \
        return _##name;                                               \
    }                                                                 \
    void setter(const Type &value) {                                  \
        if (_##name == value) return;                                 \
        _##name = value;                                              \
        Q_EMIT name##Changed();                                       \
    }                                                                 \
    Q_SIGNAL void name##Changed();                                    \
                                                                      \
private:                                                              \
    Type _##name{__VA_ARGS__};

#pragma once

#include "async/CancellationToken.h"
#include "model/AgentProfile.h"
#include "model/ServerConnection.h"
#include "model/ServerCredentials.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>

#include <optional>

class AppModel;

// The form state of adding a server connection or changing one: its name, server URL, sign-in
// method and credentials. Saving is a sign-in test: a fresh client signs in with what was
// entered and lists the server's bots, and only then is the connection saved through the
// application model, which keeps that client. The values saved are exactly those the sign-in
// used (with the name trimmed), whatever is typed meanwhile.
//
// QML creates one per sheet and sets `model` and, to edit a saved connection, `connectionID`;
// the stored credentials of that connection are then read from the keyring. While the keyring
// cannot give them (locked, no keyring), the error says why and nothing can be saved: the
// credentials it holds are not to be overwritten unseen. readCredentialsAgain() tries once more.
class ConnectionEditor : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("model/AppModel.h")
    Q_PROPERTY(AppModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString connectionID READ connectionIDText WRITE setConnectionIDText NOTIFY connectionIDChanged)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString serverURL READ serverURL WRITE setServerURL NOTIFY serverURLChanged)
    // "password" or "token".
    Q_PROPERTY(QString method READ methodText WRITE setMethodText NOTIFY methodChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    Q_PROPERTY(bool canSignIn READ canSignIn NOTIFY canSignInChanged)
    Q_PROPERTY(bool isSigningIn READ isSigningIn NOTIFY isSigningInChanged)
    Q_PROPERTY(bool isLoadingCredentials READ isLoadingCredentials NOTIFY isLoadingCredentialsChanged)
    Q_PROPERTY(bool credentialsUnreadable READ credentialsUnreadable NOTIFY credentialsUnreadableChanged)
    Q_PROPERTY(QVariant error READ errorValue NOTIFY errorChanged)

public:
    explicit ConnectionEditor(QObject *parent = nullptr);

    // Edits the connection (its stored credentials are read), or a new one with a fresh id.
    QCoro::Task<void> begin(AppModel *model, std::optional<ServerConnection> connection);

    AppModel *model() const { return m_model; }
    void setModel(AppModel *model);
    const ServerConnection &connection() const { return m_connection; }
    const ServerCredentials &credentials() const { return m_credentials; }
    QString name() const { return m_connection.name; }
    void setName(const QString &name);
    QString serverURL() const { return m_connection.serverURL; }
    void setServerURL(const QString &serverURL);
    ServerCredentials::Method method() const { return m_credentials.method; }
    void setMethod(ServerCredentials::Method method);
    QString username() const { return m_credentials.username; }
    void setUsername(const QString &username);
    QString password() const { return m_credentials.password; }
    void setPassword(const QString &password);
    QString token() const { return m_credentials.token; }
    void setToken(const QString &token);

    // A name with more than white space, a server URL, and the method's secret filled in, once
    // the keyring gave the saved credentials.
    bool canSignIn() const;
    // Reads the edited connection's credentials from the keyring (again); a read under way is
    // not repeated.
    QCoro::Task<void> readCredentials();
    Q_INVOKABLE void readCredentialsAgain();
    bool isSigningIn() const { return m_isSigningIn; }
    bool isLoadingCredentials() const { return m_isLoadingCredentials; }
    bool credentialsUnreadable() const { return m_credentialsUnreadable; }
    const std::optional<QString> &error() const { return m_error; }

    // Signs in and saves; returns whether the connection was saved (the sheet then closes).
    // Failures land in `error`. It runs to its end even when the editor goes away meanwhile; the
    // token only stops the caller's wait.
    QCoro::Task<bool> signInAndSave(CancellationToken token);
    Q_INVOKABLE void signInAndSave();

    void classBegin() override { }
    void componentComplete() override;

Q_SIGNALS:
    void modelChanged();
    void connectionIDChanged();
    void nameChanged();
    void serverURLChanged();
    void methodChanged();
    void usernameChanged();
    void passwordChanged();
    void tokenChanged();
    void canSignInChanged();
    void isSigningInChanged();
    void isLoadingCredentialsChanged();
    void credentialsUnreadableChanged();
    void errorChanged();
    // The connection was saved: whoever shows the editor closes it.
    void saved();

private:
    static QCoro::Task<bool> run(QPointer<ConnectionEditor> editor, QPointer<AppModel> model,
        ServerConnection connection, ServerCredentials credentials);
    void setSigningIn(bool signingIn);
    void setLoadingCredentials(bool loading);
    void setError(std::optional<QString> error);
    void updateCanSignIn();

    QString connectionIDText() const;
    void setConnectionIDText(const QString &connectionID);
    QString methodText() const { return ServerCredentials::methodText(m_credentials.method); }
    void setMethodText(const QString &method);
    QVariant errorValue() const;

    QPointer<AppModel> m_model;
    std::optional<QUuid> m_editedConnectionID;
    ServerConnection m_connection;
    ServerCredentials m_credentials;
    bool m_canSignIn = false;
    bool m_isSigningIn = false;
    bool m_isLoadingCredentials = false;
    bool m_credentialsUnreadable = false;
    std::optional<QString> m_error;
};

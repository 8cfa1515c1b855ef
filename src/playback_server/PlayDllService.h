#pragma once
// PlayDllClass as the peer sees it on D-Bus: interface
// org.sonvera.WaveEditor.PlayDll with the members in their order and the signal
// MsgBoxOb. A failure inside a member becomes an error reply carrying its text.

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class PlayDllClass;

class PlayDllService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.sonvera.WaveEditor.PlayDll")
public:
    // released runs after Release has replied.
    PlayDllService(PlayDllClass& target, std::function<void()> released, QObject* parent = nullptr);

public slots:
    int DxObj(int MFrmHwnd);
    int PlayCurrentPosition();
    void PlayAgain();
    void PlayAgainRev();
    int PlayRunningDx7State();
    void PlayUTurn();
    bool SetConfig(int NewConfig);
    void StopPlay();
    void PlayContinue();
    void UpdatePlayPosition();
    void PlayPause();
    void WriteWaveMemo(int FmtBits, int FmtChannal, int FmtFriq, int WaveNos, const QList<int>& BlkInLstL,
                       const QList<int>& BlkInLstR, const QStringList& OrgFileNames,
                       const QList<qlonglong>& OrgFileIds);
    void SetMemorySizeToUse(int MemorySizeToUse);
    void SetLoopPlayON(bool LoopPlayON);
    void SetPlayTempoFor(double PlayTempoFor);
    void SetPlayTempoRev(double PlayTempoRev);
    void SetAppTmpDir(const QString& AppTmpDir);
    void ReleaseFiles();
    void PlayAtPos(int Pos);
    void PlayAtPosRev(int Pos);
    void Release();

signals:
    void MsgBoxOb(const QString& Msg, const QString& Ttl);

private:
    template <typename F>
    auto guarded(F&& f) -> decltype(f());

    PlayDllClass& target_;
    std::function<void()> released_;
};

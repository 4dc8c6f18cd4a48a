#!/bin/bash
# The nightly statement run of the automatic printing as a Slurm job array:
# each array task is one shard of the run. The program reads its shard from
# SLURM_ARRAY_TASK_ID and SLURM_ARRAY_TASK_COUNT, takes the contracts that
# fall to it, and works as a computer of its own, "<computer>#k/N" (its key
# rows, locks and PDF output file), with the settings (RPT_SETTINGS) of
# CRPRINT_COMPUTER. The task that finds every shard done writes the print
# house's file and mails the run's notification, once.
#
#   sbatch deploy/slurm/crprint-batch.sbatch                 # the shards of --array below
#   sbatch --array=0-7 deploy/slurm/crprint-batch.sbatch     # another count, the same run
#   crprint … /AUTO /IDREPORT 1 /SHARD status                # the run's shards and totals
#
# Fill in the names marked with <> (or set the variables when submitting:
# sbatch exports the caller's environment). The database password is the
# first line of CRPRINT_DB_PASSWORD_FILE, readable by the job's user only
# (chmod 600); it never stands in this file or in the process list.
#
# Exit codes of a task: 0 all its rows and mails done; 2 what a retry mends
# (rows failed, mails still owed, its shard held by a live task, the database
# lost, the task stopped by scancel's SIGTERM after the row under way, its
# locks let go); 1 what it does not (usage, the password, an unknown run, a
# wrong period or shard). A task killed on its way (a node lost, scancel) is run
# again by "scontrol requeue" (or by Slurm itself after a node failure, with
# --requeue): it takes its own lock over (on another node once the lost one's
# heartbeat is five minutes silent, waiting meanwhile) and makes up only what
# is missing.
#SBATCH --job-name=crprint-batch
#SBATCH --array=0-3
#SBATCH --requeue
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=2
#SBATCH --mem=1G
#SBATCH --time=04:00:00
#SBATCH --output=crprint-batch-%A_%a.log
set -euo pipefail

: "${CRPRINT:=/opt/crprint/crprint}"
: "${CRPRINT_HOME:=/opt/crprint}"
: "${CRPRINT_DB_PASSWORD_FILE:=/etc/crprint/db-password}"
: "${CRPRINT_COMPUTER:=<computer>}"
: "${CRPRINT_USER:=batch}"
: "${CRPRINT_DB_USER:=<dbuser>}"
: "${CRPRINT_DB_DRIVER:=POSTGRESQL}"
: "${CRPRINT_DB_SERVER:=<dbhost>:5432/<database>}"
: "${CRPRINT_RUN:=1}"
: "${CRPRINT_LINES:=UL}"
export CRPRINT_HOME CRPRINT_DB_PASSWORD_FILE CRPRINT_COMPUTER
export QT_QPA_PLATFORM=offscreen

# A retry pins the day and the period the run was submitted for (default: today).
period=()
[ -n "${CRPRINT_DAN:-}" ] && period+=(/DAN "$CRPRINT_DAN")
[ -n "${CRPRINT_DANDO:-}" ] && period+=(/DANDO "$CRPRINT_DANDO")

echo "crprint-batch: shard ${SLURM_ARRAY_TASK_ID:-?} of ${SLURM_ARRAY_TASK_COUNT:-?} on $(hostname), attempt $((${SLURM_RESTART_COUNT:-0} + 1))" >&2
exec "$CRPRINT" /LOG "$CRPRINT_USER" "$CRPRINT_DB_USER" - /PRG POROCILA /CR "$CRPRINT_DB_DRIVER" "$CRPRINT_DB_SERVER" \
  /AUTO /IDREPORT "$CRPRINT_RUN" /DJV "$CRPRINT_LINES" "${period[@]}"
